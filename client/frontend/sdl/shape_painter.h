#pragma once

#include "client/engine/draw_list.h"
#include "client/frontend/sdl/letterbox.h"

struct SDL_Renderer;

namespace wickspin::frontend {

// Fills a placed rectangle, turned by its rotation and with rounded corners, as triangles.
void FillRoundedRect(SDL_Renderer* renderer, const Letterbox& box, const engine::Placement& placement,
                     engine::Color colour, float corner_radius);

} // namespace wickspin::frontend
