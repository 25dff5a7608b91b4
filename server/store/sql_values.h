#pragma once

#include <cstdint>
#include <string>

#include "server/store/sql_connection.h"

namespace wickspin::store {

// Column values as the store's types; SQL NULL reads as 0 or empty text.
inline std::int64_t as_int(const SqlValue& value) { return value ? std::stoll(*value) : 0; }
inline std::string as_text(const SqlValue& value) { return value.value_or(std::string{}); }

} // namespace wickspin::store
