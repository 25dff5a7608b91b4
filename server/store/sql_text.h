#pragma once

#include <string>
#include <string_view>

#include "server/store/sql_connection.h"

namespace wickspin::store {

// Statements are written once with PostgreSQL's $1..$n; SQLite takes the same numbers as ?1..?n.
std::string numbered_params_for_sqlite(std::string_view text);

// Schema text is written once; "{id}" stands for the engine's auto-numbered primary key and
// "{now_ms}" for the engine's expression of the current time in milliseconds since the Unix epoch.
std::string schema_for(SqlDialect dialect, std::string_view text);

} // namespace wickspin::store
