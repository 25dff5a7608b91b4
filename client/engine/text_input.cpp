/*
 * Edits a field's UTF-8 text by whole code points, so that typing, the length limit, deleting and
 * password dots agree on what one character is. Both edits change `text` first and then call the
 * listener at most once.
 */
#include "client/engine/text_input.h"

namespace wickspin::engine {

namespace {
std::size_t CodePoints(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) count += IsUtf8Continuation(c) ? 0 : 1;
    return count;
}
} // namespace

void TextInput::Type(std::string_view utf8) {
    const std::string before = text;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t next = i + 1;
        while (next < utf8.size() && IsUtf8Continuation(utf8[next])) ++next;
        if (CodePoints(text) >= max_length) break;
        const auto c = static_cast<unsigned char>(utf8[i]);
        // Control characters, line breaks among them, are dropped, which keeps the field to a
        // single line.
        if (c >= 0x20 && c != 0x7F) text.append(utf8.substr(i, next - i));
        i = next;
    }
    if (text != before && on_value_changed) on_value_changed();
}

void TextInput::Backspace() {
    if (text.empty()) return;
    // Bytes come off up to and including the lead byte: C3 A9 loses A9, then C3.
    while (!text.empty()) {
        const char last = text.back();
        text.pop_back();
        if (!IsUtf8Continuation(last)) break;
    }
    if (on_value_changed) on_value_changed();
}

std::string TextInput::Shown() const {
    if (text.empty()) return placeholder;
    if (!password) return text;
    std::string dots;
    for (std::size_t i = 0, n = CodePoints(text); i < n; ++i) dots += "\xE2\x97\x8F"; // U+25CF
    return dots;
}

} // namespace wickspin::engine
