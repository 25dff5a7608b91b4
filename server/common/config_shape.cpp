/*
 * Checks a parsed config file against the tables of config_keys and throws at the first thing that
 * does not fit. check_config_shape takes the top level, where each entry must be a known table,
 * and check_table then checks that table's keys by name and kind. For an unknown name, the edit
 * distance picks a known one to suggest. toml++ keeps a table sorted by key, so the first problem
 * told is the first by name, not by line. Absent tables and keys are accepted.
 */
#include "server/common/config_shape.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/common/config_error.h"
#include "server/common/config_keys.h"
#include "server/common/terminal_text.h"

namespace wickspin::server {

namespace {

// Edits (insertions, deletions, substitutions, swaps of neighbours) between two names.
std::size_t edits_between(std::string_view a, std::string_view b) {
    // d[i][j] is the number of edits from the first i bytes of `a` to the first j bytes of `b`;
    // column 0 is all deletions and row 0 all insertions.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t substitution = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + substitution});
            // Two swapped neighbours cost one edit instead of two: for `dtaa` and `data`, at i = 3
            // and j = 3, d[1][1] + 1 gives 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The known name closest to `name`, when it is close enough to be a slip of the keyboard.
template <class Names> std::string nearest(std::string_view name, const Names& names) {
    std::string best;
    // One more than the edits allowed, as the comparison below is strict: 2 edits for a name of up
    // to 11 bytes, 4 for one of 16. On a tie the earlier candidate stays.
    std::size_t best_edits = std::max<std::size_t>(2, name.size() / 4) + 1;
    for (const std::string_view candidate : names) {
        const auto edits = edits_between(name, candidate);
        if (edits < best_edits) {
            best_edits = edits;
            best = candidate;
        }
    }
    return best;
}

// Every problem is told at the key's own line, where the operator's eye and editor go.
[[noreturn]] void refuse(const toml::key& where, const std::string& problem) {
    throw std::runtime_error(config_position(where.source()) + ": " + problem);
}

// A float passes as a whole number even with a fraction: 2.5 is left for whole_number() to turn
// into nullopt. An empty array passes as texts, since all_of holds for no items.
bool holds(const toml::node& node, SettingKind kind) {
    switch (kind) {
    case SettingKind::text:
        return node.is_string();
    case SettingKind::whole_number:
        return node.is_integer() || node.is_floating_point();
    case SettingKind::boolean:
        return node.is_boolean();
    case SettingKind::texts:
        if (const auto* list = node.as_array()) {
            return std::all_of(list->begin(), list->end(), [](const toml::node& item) { return item.is_string(); });
        }
        return false;
    }
    return false;
}

void check_table(const SettingTable& known, const toml::table& table) {
    for (const auto& [name, value] : table) {
        const auto* key = find_setting(known.name, name.str());
        if (key == nullptr) {
            std::vector<std::string_view> names;
            for (const auto& candidate : known.keys) names.push_back(candidate.name);
            const auto guess = nearest(name.str(), names);
            refuse(name, "[" + std::string(known.name) + "] " + terminal_safe(name.str()) + ": unknown key" +
                             (guess.empty() ? "" : " (did you mean " + guess + "?)"));
        }
        // `key` is not null here, because refuse does not return.
        if (!holds(value, key->kind)) {
            refuse(name, "[" + std::string(known.name) + "] " + std::string(key->name) + ": expected " +
                             std::string(key->expected) + ", found " + described_value(value, key->secret));
        }
    }
}

} // namespace

void check_config_shape(const toml::table& file) {
    std::vector<std::string_view> table_names;
    for (const auto& table : config_tables()) table_names.push_back(table.name);
    for (const auto& entry : file) {
        // Not a structured binding: clang 14 cannot capture one in a lambda.
        const auto& name = entry.first;
        const auto& value = entry.second;
        const auto known = std::find_if(config_tables().begin(), config_tables().end(),
                                        [&name](const SettingTable& table) { return table.name == name.str(); });
        if (known == config_tables().end()) {
            const auto guess = nearest(name.str(), table_names);
            const bool is_table = value.is_table();
            std::string problem = is_table ? "unknown table [" + terminal_safe(name.str()) + "]"
                                           : terminal_safe(name.str()) + ": a key outside any table";
            const auto home = std::find_if(config_tables().begin(), config_tables().end(), [&name](const SettingTable& table) {
                return find_setting(table.name, name.str()) != nullptr;
            });
            // A key's real home is a better hint than a similar table name, so it goes first:
            // `threads = 4` at the top level gives "it belongs in [server]".
            if (!is_table && home != config_tables().end()) {
                problem += " (it belongs in [" + std::string(home->name) + "])";
            } else if (!guess.empty()) {
                problem += is_table ? " (did you mean [" + guess + "]?)" : " (did you mean the table [" + guess + "]?)";
            } else if (!is_table) {
                // The tables are written out by hand, so one added to config_tables() must be
                // added here too.
                problem += " (every setting belongs in [server], [api], [relay], [cluster] or [console])";
            }
            refuse(name, problem);
        }
        const auto* table = value.as_table();
        // An array of tables, [[relay]], is refused here as well, since it is an array and not a
        // table.
        if (table == nullptr)
            refuse(name, std::string(known->name) + ": expected a table [" + std::string(known->name) + "], found " +
                             described_value(value, false));
        check_table(*known, *table);
    }
}

} // namespace wickspin::server
