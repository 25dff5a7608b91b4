#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/api/api_settings.h"
#include "server/store/store.h"

namespace wickspin::api {

// Operators of the console may call themselves this: 1 to 64 letters, digits, '.', '_' or '-'.
bool is_operator_name(const std::string& name);
inline constexpr std::size_t min_operator_password = 12;

// `admin operators add NAME | list` (args[0] is "operators"): add reads the password from the
// terminal (twice, not echoed) or from one line of standard input, and keeps its argon2id hash.
// Answers the exit code, or nullopt when the arguments are not an operators command.
std::optional<int> operators_command(store::Store& store, const ApiSettings& settings, const std::vector<std::string>& args);

} // namespace wickspin::api
