#include "server/common/config_error.h"

#include <sstream>

#include "server/common/config_keys.h"
#include "server/common/terminal_text.h"

namespace wickspin::server {

namespace {

std::string what_of(const std::string& table, const std::string& key, const std::string& expected) {
    return "[" + table + "]" + (key.empty() ? "" : " " + key) + ": expected " + expected;
}

} // namespace

SettingError::SettingError(std::string table, std::string key, std::string expected)
    : std::runtime_error(what_of(table, key, expected)), table_(std::move(table)), key_(std::move(key)),
      expected_(std::move(expected)) {}

void refuse_setting(std::string_view table, std::string_view key, std::string expected) {
    throw SettingError(std::string(table), std::string(key), std::move(expected));
}

std::string config_position(const toml::source_region& source) {
    std::string out = source.path ? *source.path : std::string("config");
    if (source.begin.line == 0) return out;
    return out + ":" + std::to_string(source.begin.line) + ":" + std::to_string(source.begin.column);
}

std::string described_value(const toml::node& node, bool secret) {
    switch (node.type()) {
    case toml::node_type::string:
        if (secret) return "text";
        return "text \"" + terminal_safe(node.as_string()->get()) + "\"";
    case toml::node_type::integer:
        return "integer " + std::to_string(node.as_integer()->get());
    case toml::node_type::floating_point: {
        std::ostringstream out;
        out << "float " << *node.as_floating_point();
        return out.str();
    }
    case toml::node_type::boolean:
        return node.as_boolean()->get() ? "true" : "false";
    case toml::node_type::array:
        return "a list";
    case toml::node_type::table:
        return "a table";
    default:
        return "a date or time";
    }
}

std::string located(const toml::table& file, const SettingError& error) {
    const auto table = file.find(error.table());
    if (table == file.end()) return error.what();
    const auto* entries = table->second.as_table();
    const auto key = entries && !error.key().empty() ? entries->find(error.key()) : toml::table::const_iterator{};
    if (entries && !error.key().empty() && key != entries->end()) {
        const auto* known = find_setting(error.table(), error.key());
        return config_position(key->first.source()) + ": " + error.what() + ", found " +
               described_value(key->second, known && known->secret);
    }
    return config_position(table->first.source()) + ": " + error.what();
}

} // namespace wickspin::server
