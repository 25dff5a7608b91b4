/*
 * Escapes text in one pass over its bytes, copying other UTF-8 unchanged; doubling the backslash
 * keeps a literal one distinct from the escapes written here.
 */
#include "server/api/terminal_text.h"

#include <cstdio>

namespace wickspin::api {

std::string terminal_safe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Room for the longest escape: six characters and the terminating null.
    char escape[8];
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte == 0x7f) {
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            out += escape;
        } else if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) {
            // U+0080..U+009F in UTF-8: the C1 controls, which some terminals obey like ESC sequences.
            std::snprintf(escape, sizeof escape, "\\u%04x", next);
            out += escape;
            ++i;
        } else {
            out.push_back(static_cast<char>(byte));
        }
    }
    return out;
}

} // namespace wickspin::api
