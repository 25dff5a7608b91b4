#pragma once

#include "client/engine/geometry.h"

namespace wickspin::frontend {

// The canvas scaled uniformly to fit an output of some pixel size, centred, with bars on the sides
// it does not fill.
struct Letterbox {
    engine::Vec2 canvas; // canvas size in canvas units
    float scale = 0;     // output pixels per canvas unit; 0 when the output has no area
    engine::Vec2 offset; // output pixel of the canvas's top-left corner

    [[nodiscard]] static Letterbox Fit(engine::Vec2 canvas, int output_width, int output_height);

    [[nodiscard]] engine::Vec2 ToOutput(engine::Vec2 canvas_point) const;
    // An output pixel position in canvas units; points on the bars land outside the canvas.
    [[nodiscard]] engine::Vec2 ToCanvas(engine::Vec2 output_point) const;
    // The canvas area in output pixels.
    [[nodiscard]] engine::Rect CanvasArea() const;
};

} // namespace wickspin::frontend
