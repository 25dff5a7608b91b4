/*
 * Keeps a picture in one byte vector with four bytes to a pixel; At and Set both reach a pixel
 * through Offset, which holds the layout in one place.
 */
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "client/engine/geometry.h"

namespace wickspin::frontend {

// A picture as straight (not premultiplied) RGBA bytes, row by row, top row first.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    RgbaImage() = default;
    // Each side is widened before multiplying, so a large picture does not overflow int. Pixels
    // start as transparent black.
    RgbaImage(int w, int h) : width(w), height(h), rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0) {}

    [[nodiscard]] bool empty() const { return width <= 0 || height <= 0; }
    [[nodiscard]] engine::Color At(int x, int y) const {
        const std::uint8_t* p = &rgba[Offset(x, y)];
        return {p[0], p[1], p[2], p[3]};
    }
    void Set(int x, int y, engine::Color colour) {
        std::uint8_t* p = &rgba[Offset(x, y)];
        p[0] = colour.r;
        p[1] = colour.g;
        p[2] = colour.b;
        p[3] = colour.a;
    }

private:
    [[nodiscard]] std::size_t Offset(int x, int y) const {
        // Callers must stay inside the picture: the check goes away when NDEBUG is defined.
        assert(x >= 0 && y >= 0 && x < width && y < height && "pixel outside the image");
        // In a picture 10 wide, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
        return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    }
};

} // namespace wickspin::frontend
