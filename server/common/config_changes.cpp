#include "server/common/config_changes.h"

#include <sstream>

namespace wickspin::server {

namespace {

const toml::node* setting_of(const toml::table& file, std::string_view table, std::string_view key) {
    const auto* entries = file[table].as_table();
    return entries ? entries->get(key) : nullptr;
}

std::string value_text(const toml::node* node, bool secret) {
    if (node == nullptr) return "(default)";
    if (secret) return "(secret)";
    std::ostringstream out;
    node->visit([&out](const auto& value) { out << value; });
    return out.str();
}

} // namespace

std::vector<SettingChange> changed_settings(const toml::table& before, const toml::table& after) {
    std::vector<SettingChange> changes;
    for (const auto& table : config_tables()) {
        for (const auto& key : table.keys) {
            const auto* was = setting_of(before, table.name, key.name);
            const auto* now = setting_of(after, table.name, key.name);
            const auto was_text = value_text(was, false);
            const auto now_text = value_text(now, false);
            if (was_text == now_text) continue;
            changes.push_back({table.name, &key, value_text(was, key.secret), value_text(now, key.secret)});
        }
    }
    return changes;
}

} // namespace wickspin::server
