#pragma once

#include <cstdint>
#include <optional>

#include <toml++/toml.h>

namespace wickspin::server {

// The whole number a config value holds: an integer, or a float without a fraction inside int64's
// range (toml++ converts a float beyond that range with undefined behaviour, so it is never asked
// to). nullopt for an absent value, text, a fraction or such a float.
std::optional<std::int64_t> whole_number(const toml::node* node);

} // namespace wickspin::server
