#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "client/engine/component.h"

namespace wickspin::engine {

// Whether a byte of UTF-8 continues a code point rather than starting one.
[[nodiscard]] inline bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U; }

// An editable single-line text field. A password field is drawn as dots; `text` holds what was typed.
class TextInput final : public CloneableComponent<TextInput> {
public:
    std::string text;
    std::string placeholder;
    bool password = false;
    std::size_t max_length = 128;
    // Called after each change the player makes to the text.
    std::function<void()> on_value_changed;

    void Type(std::string_view utf8);
    void Backspace();
    // What the field shows: the text, dots for a password, or the placeholder when empty.
    [[nodiscard]] std::string Shown() const;
};

} // namespace wickspin::engine
