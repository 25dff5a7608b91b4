// The device's preferences file as the engine reads it at start. What it reads must be written
// out and read back unchanged, and an integer it reads must be the number the file holds. And the
// writer takes any text the game stores (a name from the command line need not be UTF-8).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "client/engine/preferences.h"

using namespace wickspin::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!ParsePreferences(PreferencesText({{std::string(text), std::string(text)}, {"n", static_cast<std::int64_t>(size)}}))) {
        __builtin_trap();
    }
    const auto values = ParsePreferences(text);
    if (!values) return 0;
    const auto json = nlohmann::json::parse(text);
    for (const auto& [key, value] : *values) {
        const auto* number = std::get_if<std::int64_t>(&value);
        if (number && json.at(key) != *number) __builtin_trap();
    }
    const auto again = ParsePreferences(PreferencesText(*values));
    if (!again || *again != *values) __builtin_trap();
    return 0;
}
