#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace wickspin::server {

// One character of UTF-8 text: its code point and how many bytes encode it.
struct Utf8Char {
    char32_t code = 0;
    std::size_t length = 0;
};

// The character that starts at byte `at`, or nullopt when the bytes there are no well-formed UTF-8
// (a stray continuation byte, a cut sequence, an overlong form, a surrogate, beyond U+10FFFF).
std::optional<Utf8Char> utf8_char_at(std::string_view text, std::size_t at);

// The longest start of `text` of at most `max_bytes` bytes that does not cut a character in two.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// C0 controls, DEL and the C1 controls (U+0080..U+009F).
constexpr bool is_control(char32_t code) { return code < 0x20 || (code >= 0x7f && code <= 0x9f); }

// Invisible characters that reorder or break the text around them: the bidirectional marks,
// embeddings, overrides and isolates, and the line and paragraph separators.
constexpr bool is_layout_control(char32_t code) {
    return code == 0x061c || code == 0x200e || code == 0x200f || (code >= 0x202a && code <= 0x202e) ||
           (code >= 0x2066 && code <= 0x2069) || code == 0x2028 || code == 0x2029;
}

} // namespace wickspin::server
