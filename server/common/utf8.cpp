/*
 * Decodes UTF-8 strictly and shortens text between characters. utf8_char_at judges the lead byte,
 * then the length, the continuation bytes and last the code point, and gives nullopt at the first
 * failure. utf8_prefix only looks at byte patterns and does not check the encoding.
 */
#include "server/common/utf8.h"

namespace wickspin::server {

std::optional<Utf8Char> utf8_char_at(std::string_view text, std::size_t at) {
    if (at >= text.size()) return std::nullopt;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return Utf8Char{lead, 1};
    std::size_t length = 0;
    char32_t code = 0;
    char32_t smallest = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, code = lead & 0x1f, smallest = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, code = lead & 0x0f, smallest = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, code = lead & 0x07, smallest = 0x10000;
    } else {
        return std::nullopt; // a continuation byte, an overlong two-byte lead (C0, C1) or F5..FF
    }
    // `at` lies inside the text here, so the subtraction cannot wrap, and the loop below reads no
    // byte past the end.
    if (text.size() - at < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80) return std::nullopt;
        code = (code << 6) | (byte(i) & 0x3f);
    }
    // The lead byte alone does not rule these out: E0 80 AF decodes to 0x2f, below 0x800, and F4
    // 90 80 80 to 0x110000.
    if (code < smallest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return std::nullopt;
    return Utf8Char{code, length};
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // text[end] is the first byte left out; it exists because the text is longer than max_bytes.
    std::size_t end = max_bytes;
    // Step back over continuation bytes to the start of the character that would be cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
    return text.substr(0, end);
}

} // namespace wickspin::server
