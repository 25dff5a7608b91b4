#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "server/common/config_keys.h"

namespace wickspin::server {

// One setting whose value differs between two config files: as TOML writes each value, "(default)"
// where the file leaves it out and "(secret)" for a secret's value.
struct SettingChange {
    std::string_view table;
    const SettingKey* key = nullptr;
    std::string was;
    std::string now;
};

// The settings of config_tables() that differ between `before` and `after`, in the tables' order.
std::vector<SettingChange> changed_settings(const toml::table& before, const toml::table& after);

} // namespace wickspin::server
