/*
 * Holds a drawn text label as plain public data; one made without arguments is empty, white,
 * centred and not bold, at size 24.
 */
#pragma once

#include <string>

#include "client/engine/component.h"
#include "client/engine/geometry.h"

namespace wickspin::engine {

enum class TextAlign { Left, Center, Right };

// A text label drawn inside its object's rectangle.
class Text final : public CloneableComponent<Text> {
public:
    Text() = default;
    // Alignment and weight are not parameters; callers set those fields afterwards.
    explicit Text(std::string initial, int font_size = 24, Color colour = {255, 255, 255, 255})
        : text(std::move(initial)), size(font_size), color(colour) {}

    std::string text;
    int size = 24;
    Color color{255, 255, 255, 255};
    TextAlign align = TextAlign::Center;
    bool bold = false;
};

} // namespace wickspin::engine
