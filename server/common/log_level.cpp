/*
 * Maps level names to spdlog levels and back through one table. Several names may share a level,
 * so reading accepts every spelling while writing yields a single one.
 */
#include "server/common/log_level.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace wickspin::server {

namespace {

using spdlog::level::level_enum;

// Order matters where a level has two names: log_level_name returns the first match, so "warning"
// must stay ahead of "warn", "error" ahead of "err" and "critical" ahead of "fatal".
constexpr std::array<std::pair<std::string_view, level_enum>, 10> names{{
    {"trace", level_enum::trace},
    {"debug", level_enum::debug},
    {"info", level_enum::info},
    {"warning", level_enum::warn},
    {"warn", level_enum::warn},
    {"error", level_enum::err},
    {"err", level_enum::err},
    {"critical", level_enum::critical},
    {"fatal", level_enum::critical},
    {"off", level_enum::off},
}};

} // namespace

std::optional<level_enum> parse_log_level(std::string_view name) {
    std::string lowered(name);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [text, level] : names) {
        if (text == lowered) return level;
    }
    return std::nullopt;
}

std::string_view log_level_name(level_enum level) {
    for (const auto& [text, known] : names) {
        if (known == level) return text;
    }
    return "info";
}

} // namespace wickspin::server
