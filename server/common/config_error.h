#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include <toml++/toml.h>

namespace wickspin::server {

// A setting a reader refused: its table, its key (empty when the table as a whole is wrong) and
// what the key must hold. what() is "[table] key: expected ..."; located() adds where the file
// says it and what it says.
class SettingError : public std::runtime_error {
public:
    SettingError(std::string table, std::string key, std::string expected);
    const std::string& table() const { return table_; }
    const std::string& key() const { return key_; }
    const std::string& expected() const { return expected_; }

private:
    std::string table_;
    std::string key_;
    std::string expected_;
};

[[noreturn]] void refuse_setting(std::string_view table, std::string_view key, std::string expected);

// "FILE:LINE:COLUMN" of what was read from `source` ("FILE" alone when the parser kept no line).
std::string config_position(const toml::source_region& source);
inline std::string config_position(const toml::node& node) { return config_position(node.source()); }

// What `node` holds, for an error: "integer 5", "text \"x\"" ("text" alone for a secret), "a table".
std::string described_value(const toml::node& node, bool secret);

// The message of `error` as the file `file` locates it: "FILE:LINE:COLUMN: [table] key: expected
// ..., found ..." (the table's own line when the key is not in the file).
std::string located(const toml::table& file, const SettingError& error);

// Runs `read` (a reader of settings of `file`); a SettingError it throws comes out as a
// std::runtime_error with the located message.
template <class Read> auto read_located(const toml::table& file, Read&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const SettingError& error) {
        throw std::runtime_error(located(file, error));
    }
}

} // namespace wickspin::server
