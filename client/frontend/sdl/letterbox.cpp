/*
 * Works out the scale and offset that fit a canvas into an output, and converts points both ways
 * with them.
 */
#include "client/frontend/sdl/letterbox.h"

#include <algorithm>

namespace wickspin::frontend {

Letterbox Letterbox::Fit(engine::Vec2 canvas, int output_width, int output_height) {
    Letterbox box;
    box.canvas = canvas;
    // Leaves the scale at 0, the value ToCanvas tests for before dividing by it.
    if (output_width <= 0 || output_height <= 0 || canvas.x <= 0 || canvas.y <= 0) return box;
    const auto width = static_cast<float>(output_width);
    const auto height = static_cast<float>(output_height);
    // The tighter side decides: a 1280x720 canvas in 640x720 gets min(0.5, 1) = 0.5, is 360 pixels
    // high and starts at y = (720 - 360) / 2 = 180.
    box.scale = std::min(width / canvas.x, height / canvas.y);
    box.offset = {(width - canvas.x * box.scale) / 2, (height - canvas.y * box.scale) / 2};
    return box;
}

engine::Vec2 Letterbox::ToOutput(engine::Vec2 canvas_point) const {
    return {offset.x + canvas_point.x * scale, offset.y + canvas_point.y * scale};
}

engine::Vec2 Letterbox::ToCanvas(engine::Vec2 output_point) const {
    // A window with no area shows nothing, so nothing in it can be pointed at.
    if (scale <= 0) return {-1, -1};
    return {(output_point.x - offset.x) / scale, (output_point.y - offset.y) / scale};
}

engine::Rect Letterbox::CanvasArea() const { return {offset.x, offset.y, canvas.x * scale, canvas.y * scale}; }

} // namespace wickspin::frontend
