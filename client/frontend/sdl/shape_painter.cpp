/*
 * Builds small triangle meshes on the CPU and hands them to SDL_RenderGeometry, with a plain copy
 * for textures that are not turned. FillRoundedRect starts from a placement that Letterbox maps to
 * output pixels, so it turns points first and converts them last; DrawTurnedTexture works in
 * output pixels throughout. Both turn points through Turn, so the same angle means the same
 * direction for shapes and textures.
 */
#include "client/frontend/sdl/shape_painter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include <SDL.h>

namespace wickspin::frontend {

namespace {
constexpr float kRadians = std::numbers::pi_v<float> / 180.0F;

// Turns an offset counter-clockwise on a screen whose y axis points down.
engine::Vec2 Turn(engine::Vec2 offset, float degrees) {
    // With y down, the signs of the two sine terms are swapped from the textbook rotation. A point
    // straight up, (0, -10), turned by 90 degrees has c = 0 and s = 1 and lands on (-10, 0), to
    // the left.
    const float c = std::cos(degrees * kRadians);
    const float s = std::sin(degrees * kRadians);
    return {offset.x * c + offset.y * s, -offset.x * s + offset.y * c};
}
} // namespace

void FillRoundedRect(SDL_Renderer* renderer, const Letterbox& box, const engine::Placement& placement, engine::Color colour,
                     float corner_radius) {
    const float half_w = placement.size.x / 2;
    const float half_h = placement.size.y / 2;
    // Half the shorter side is the largest radius whose arcs still fit: a 100 x 40 rectangle asked
    // for 30 gets 20. Sizes must not be negative, because std::clamp needs its upper bound to be
    // at least the lower one.
    const float radius = std::clamp(corner_radius, 0.0F, std::min(half_w, half_h));
    // About one segment for every three output pixels of radius, so a radius of 12 at scale 2
    // gives 8. The bounds keep tiny corners from turning into a single cut and large ones from
    // costing too many vertices.
    const int segments = radius <= 0 ? 0 : std::clamp(static_cast<int>(radius * box.scale / 3), 2, 16);

    // The outline in the rectangle's own frame (y down), corner by corner, clockwise on screen.
    std::vector<engine::Vec2> outline;
    struct Corner {
        float cx, cy, start_degrees;
    };
    // Centres of the four arcs. Angles here grow clockwise because y points down, so -90 is
    // straight up and each arc ends in the direction where the next begins.
    const std::array<Corner, 4> corners{{{half_w - radius, -half_h + radius, -90},
                                         {half_w - radius, half_h - radius, 0},
                                         {-half_w + radius, half_h - radius, 90},
                                         {-half_w + radius, -half_h + radius, 180}}};
    for (const auto& corner : corners) {
        for (int i = 0; i <= segments; ++i) {
            const float degrees =
                corner.start_degrees + 90.0F * static_cast<float>(i) / static_cast<float>(std::max(segments, 1));
            outline.push_back(
                {corner.cx + radius * std::cos(degrees * kRadians), corner.cy + radius * std::sin(degrees * kRadians)});
            // A square corner has radius 0, so one point is the whole corner.
            if (segments == 0) break;
        }
    }

    // Turned counter-clockwise on screen, then placed and scaled into output pixels.
    const SDL_Color tint{colour.r, colour.g, colour.b, colour.a};
    auto vertex = [&](engine::Vec2 local) {
        const engine::Vec2 turned = Turn(local, placement.rotation);
        const engine::Vec2 pixel = box.ToOutput({placement.center.x + turned.x, placement.center.y + turned.y});
        return SDL_Vertex{{pixel.x, pixel.y}, tint, {0, 0}};
    };
    std::vector<SDL_Vertex> vertices;
    vertices.reserve(outline.size() + 1);
    // Vertex 0 is the middle of the rectangle. The outline is convex, so a fan of triangles from
    // there covers it without overlap.
    vertices.push_back(vertex({0, 0}));
    for (const auto& point : outline) vertices.push_back(vertex(point));
    std::vector<int> indices;
    const int rim = static_cast<int>(outline.size());
    indices.reserve(static_cast<std::size_t>(rim) * 3);
    for (int i = 0; i < rim; ++i) {
        indices.push_back(0);
        indices.push_back(1 + i);
        // The remainder closes the fan: with 4 rim points the last triangle is 0, 4, 1.
        indices.push_back(1 + (i + 1) % rim);
    }
    SDL_RenderGeometry(renderer, nullptr, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                       static_cast<int>(indices.size()));
}

void DrawTurnedTexture(SDL_Renderer* renderer, SDL_Texture* texture, const engine::Rect& target, engine::Vec2 pivot,
                       float degrees, engine::Color tint) {
    if (degrees == 0) {
        // Upright (most text): a plain scaled copy, the quickest path on every renderer.
        SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
        // Both modulations stay on the texture after the call, so they are set anew for each
        // upright draw. The turned path carries the tint in its vertices instead.
        SDL_SetTextureAlphaMod(texture, tint.a);
        const SDL_FRect rect{target.x, target.y, target.width, target.height};
        SDL_RenderCopyF(renderer, texture, nullptr, &rect);
        return;
    }
    // Two textured triangles: the software renderer fills these faster than it rotates a surface
    // for SDL_RenderCopyEx.
    const SDL_Color colour{tint.r, tint.g, tint.b, tint.a};
    const std::array<engine::Vec2, 4> corners{{{target.x, target.y},
                                               {target.x + target.width, target.y},
                                               {target.x + target.width, target.y + target.height},
                                               {target.x, target.y + target.height}}};
    const std::array<SDL_FPoint, 4> uv{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    std::array<SDL_Vertex, 4> vertices{};
    for (std::size_t i = 0; i < corners.size(); ++i) {
        // Turn works about the origin, so the pivot is subtracted before and added back after.
        const engine::Vec2 turned = Turn({corners[i].x - pivot.x, corners[i].y - pivot.y}, degrees);
        vertices[i] = SDL_Vertex{{pivot.x + turned.x, pivot.y + turned.y}, colour, uv[i]};
    }
    const std::array<int, 6> indices{0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(renderer, texture, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                       static_cast<int>(indices.size()));
}

} // namespace wickspin::frontend
