#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/api/api_settings.h"
#include "server/store/store.h"

namespace wickspin::api {

// `admin tournaments ...` (args[0] is "tournaments"): prints to stdout, errors to stderr, and answers
// the exit code, or nullopt when the arguments are not a tournaments command (the caller shows the help).
std::optional<int> tournaments_command(store::Store& store, const ApiSettings& settings, const std::vector<std::string>& args);

} // namespace wickspin::api
