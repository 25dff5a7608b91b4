#pragma once

#include <cstdint>

namespace wickspin::engine {

struct Color {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
    friend bool operator==(const Color&, const Color&) = default;
};

struct Vec2 {
    float x = 0, y = 0;
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

// A rectangle in canvas units (the canvas is a fixed design size scaled to the window).
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    [[nodiscard]] Vec2 center() const { return {x + width / 2, y + height / 2}; }
};

} // namespace wickspin::engine
