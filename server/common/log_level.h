#pragma once

#include <optional>
#include <string_view>

#include <spdlog/common.h>

namespace wickspin::server {

// The level a config or command line names, in any case: trace, debug, info, warn or warning,
// err or error, critical or fatal, off. nullopt for any other name.
std::optional<spdlog::level::level_enum> parse_log_level(std::string_view name);

// The level's name as the config writes it ("warning", "error").
std::string_view log_level_name(spdlog::level::level_enum level);

} // namespace wickspin::server
