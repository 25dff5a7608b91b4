#pragma once

#include <string>
#include <vector>

#include "client/engine/engine.h"
#include "client/frontend/sdl/letterbox.h"
#include "client/frontend/sdl/sdl_renderer.h"

namespace wickspin::frontend {

// A text drawn outside the rectangle it is laid out in, or touching its edge: what a person sees
// as a caption spilling from its button, field, card or marker.
struct TextSpill {
    std::string where; // the object's path of names
    std::string text;
    int pixels_outside = 0;
};

// Draws the engine's frame whole, and again without each text in turn: the pixels that text's
// absence changes are its ink, and those outside its (possibly turned) rectangle, less `margin`
// output pixels on every side, are a spill. `box` is the window's letterbox. Every visible text is
// checked, on whatever screen is shown.
[[nodiscard]] std::vector<TextSpill> TextOutsideItsBox(SdlRenderer& renderer, const engine::Engine& engine, const Letterbox& box,
                                                       float margin = 2);

// The spills, one a line, for a test's message.
[[nodiscard]] std::string Describe(const std::vector<TextSpill>& spills);

} // namespace wickspin::frontend
