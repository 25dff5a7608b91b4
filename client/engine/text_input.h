#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "client/engine/component.h"

namespace wickspin::engine {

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
