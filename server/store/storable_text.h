#pragma once

#include <vector>

#include "server/store/sql_connection.h"

namespace wickspin::store {

// Throws std::invalid_argument when a parameter of `statement` is no well-formed UTF-8 or holds a NUL.
// Both engines call it before they run a statement: PostgreSQL would cut such a text at the NUL or
// refuse its encoding while SQLite keeps it whole, so a store never holds what the other would not,
// and a text that slipped past the checks at the boundary is refused, never cut.
void require_storable_text(const SqlStatement& statement, const std::vector<SqlValue>& params);

} // namespace wickspin::store
