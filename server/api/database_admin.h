#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/api/api_settings.h"

namespace wickspin::api {

// `admin db status|migrate|backup FILE` (args[0] is "db"): the database's schema against this
// build's, the pending migrations applied, a SQLite backup. Each opens only a database that is
// there. Prints to stdout, errors to stderr; answers the exit code, or nullopt when the arguments
// are not a db command (the caller shows the help).
std::optional<int> database_command(const ApiSettings& settings, const std::vector<std::string>& args);

} // namespace wickspin::api
