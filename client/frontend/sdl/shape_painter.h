#pragma once

#include "client/engine/draw_list.h"
#include "client/frontend/sdl/letterbox.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace wickspin::frontend {

// Fills a placed rectangle, turned by its rotation and with rounded corners, as triangles.
void FillRoundedRect(SDL_Renderer* renderer, const Letterbox& box, const engine::Placement& placement, engine::Color colour,
                     float corner_radius);

// Draws `texture` stretched over the output-pixel rectangle `target`, turned `degrees`
// counter-clockwise about the output pixel `pivot`, multiplied by `tint`.
void DrawTurnedTexture(SDL_Renderer* renderer, SDL_Texture* texture, const engine::Rect& target, engine::Vec2 pivot,
                       float degrees, engine::Color tint);

} // namespace wickspin::frontend
