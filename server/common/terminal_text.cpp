/*
 * Makes outside text printable in two layers. terminal_safe decodes one character at a time and
 * escapes or copies it; log_value works on that result and adds quotes where a key=value line
 * needs them.
 */
#include "server/common/terminal_text.h"

#include <cstdio>

#include "server/common/utf8.h"

namespace wickspin::server {

std::string terminal_safe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char escape[12];
    for (std::size_t at = 0; at < text.size();) {
        const auto character = utf8_char_at(text, at);
        if (!character) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[at]));
            out += escape;
            // Only the bad byte is skipped, so a good character right after it is still read.
            ++at;
            continue;
        }
        const auto code = character->code;
        // Doubled so that a typed \x0a cannot be taken for an escaped line break.
        if (code == '\\') {
            out += "\\\\";
        } else if (code < 0x20 || code == 0x7f) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(code));
            out += escape;
        } else if (is_control(code) || is_layout_control(code)) {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
            out += escape;
        } else {
            out.append(text.substr(at, character->length));
        }
        at += character->length;
    }
    return out;
}

std::string log_value(std::string_view text) {
    auto safe = terminal_safe(text);
    if (!safe.empty() && safe.find_first_of(" \"=") == std::string::npos) return safe;
    std::string quoted = "\"";
    // Backslashes were doubled by terminal_safe, so only quotes are left to escape.
    for (const char c : safe) {
        if (c == '"') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace wickspin::server
