#pragma once

#include <span>
#include <string_view>

namespace wickspin::server {

// What a key of the config file may hold. Whole numbers may be written as floats without a fraction
// (2.0), as TOML writers sometimes do; the readers check the range.
enum class SettingKind { text, whole_number, boolean, texts };

struct SettingKey {
    std::string_view name;
    SettingKind kind;
    std::string_view expected; // what the key holds, as an operator reads it in an error
    bool secret = false;       // its value is never shown, not even in an error
    bool reloadable = false;   // a reload (SIGHUP) applies it; others wait for a restart
};

struct SettingTable {
    std::string_view name;
    std::span<const SettingKey> keys;
};

// Every table and key the server reads, so that a misspelt key or table is refused at start
// instead of leaving its setting at the default. A new setting is added here and to its reader.
std::span<const SettingTable> config_tables();

// The key `name` of `table` in config_tables(); nullptr when there is none.
const SettingKey* find_setting(std::string_view table, std::string_view name);

} // namespace wickspin::server
