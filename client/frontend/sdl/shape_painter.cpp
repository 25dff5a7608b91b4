#include "client/frontend/sdl/shape_painter.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace wickspin::frontend {

namespace {
constexpr float kRadians = std::numbers::pi_v<float> / 180.0F;
} // namespace

void FillRoundedRect(SDL_Renderer* renderer, const Letterbox& box, const engine::Placement& placement,
                     engine::Color colour, float corner_radius) {
    const float half_w = placement.size.x / 2;
    const float half_h = placement.size.y / 2;
    const float radius = std::clamp(corner_radius, 0.0F, std::min(half_w, half_h));
    const int segments = radius <= 0 ? 0 : std::clamp(static_cast<int>(radius * box.scale / 3), 2, 16);

    // The outline in the rectangle's own frame (y down), corner by corner, clockwise on screen.
    std::vector<engine::Vec2> outline;
    struct Corner {
        float cx, cy, start_degrees;
    };
    const std::array<Corner, 4> corners{{{half_w - radius, -half_h + radius, -90},
                                         {half_w - radius, half_h - radius, 0},
                                         {-half_w + radius, half_h - radius, 90},
                                         {-half_w + radius, -half_h + radius, 180}}};
    for (const auto& corner : corners) {
        for (int i = 0; i <= segments; ++i) {
            const float degrees = corner.start_degrees + 90.0F * static_cast<float>(i) / static_cast<float>(std::max(segments, 1));
            outline.push_back({corner.cx + radius * std::cos(degrees * kRadians), corner.cy + radius * std::sin(degrees * kRadians)});
            if (segments == 0) break;
        }
    }

    // Turned counter-clockwise on screen, then placed and scaled into output pixels.
    const float c = std::cos(placement.rotation * kRadians);
    const float s = std::sin(placement.rotation * kRadians);
    const SDL_Color tint{colour.r, colour.g, colour.b, colour.a};
    auto vertex = [&](engine::Vec2 local) {
        const engine::Vec2 canvas_point{placement.center.x + local.x * c + local.y * s, placement.center.y - local.x * s + local.y * c};
        const engine::Vec2 pixel = box.ToOutput(canvas_point);
        return SDL_Vertex{{pixel.x, pixel.y}, tint, {0, 0}};
    };
    std::vector<SDL_Vertex> vertices;
    vertices.reserve(outline.size() + 1);
    vertices.push_back(vertex({0, 0}));
    for (const auto& point : outline) vertices.push_back(vertex(point));
    std::vector<int> indices;
    const int rim = static_cast<int>(outline.size());
    indices.reserve(static_cast<std::size_t>(rim) * 3);
    for (int i = 0; i < rim; ++i) {
        indices.push_back(0);
        indices.push_back(1 + i);
        indices.push_back(1 + (i + 1) % rim);
    }
    SDL_RenderGeometry(renderer, nullptr, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                       static_cast<int>(indices.size()));
}

} // namespace wickspin::frontend
