#include "client/frontend/sdl/sprite_art.h"

#include <cassert>
#include <cmath>
#include <numbers>

namespace wickspin::frontend {

namespace {

constexpr std::array<engine::Color, 12> kWedgeColours{{
    {200, 40, 40, 255},  // red
    {30, 90, 180, 255},  // blue
    {210, 120, 10, 255}, // orange
    {40, 140, 60, 255},  // green
    {150, 50, 160, 255}, // purple
    {20, 150, 160, 255}, // teal
    {210, 70, 120, 255}, // pink
    {80, 50, 140, 255},  // indigo
    {160, 130, 10, 255}, // mustard
    {110, 70, 40, 255},  // brown
    {100, 140, 20, 255}, // olive
    {50, 110, 110, 255}, // slate
}};

constexpr engine::Color kClear{0, 0, 0, 0};
constexpr engine::Color kWhite{255, 255, 255, 255};
constexpr engine::Color kOutline{40, 40, 40, 255};
constexpr int kSubsamples = 4; // per axis, for smooth edges

float DegreesCcwFromTop(float dx, float dy) {
    // y grows downwards, so "up" is -y and counter-clockwise turns up towards -x.
    float degrees = std::atan2(-dx, -dy) * 180.0F / std::numbers::pi_v<float>;
    if (degrees < 0) degrees += 360;
    return degrees;
}

// Degrees from one direction to another, the short way round (0 to 180).
float AngleBetween(float a, float b) {
    const float turn = std::fmod(std::abs(a - b), 360.0F);
    return std::min(turn, 360.0F - turn);
}

// The wheel's colour at a point in coordinates of -1..1 across the picture (y down).
engine::Color WheelAt(std::span<const float> sectors, float x, float y) {
    const float r = std::hypot(x, y);
    if (r > 1) return kClear;
    if (r >= kWheelRimInner || r <= kWheelHubRadius) return kWheelRimColour;
    const float degrees = DegreesCcwFromTop(x, y);
    // Nearest and next nearest middles: the edge between them lies halfway.
    float nearest = 360;
    float next = 360;
    std::size_t wedge = 0;
    for (std::size_t k = 0; k < sectors.size(); ++k) {
        const float away = AngleBetween(degrees, sectors[k]);
        if (away < nearest) {
            next = nearest;
            nearest = away;
            wedge = k;
        } else if (away < next) {
            next = away;
        }
    }
    // A thin dark line where two wedges meet, so neighbours stay apart even under a tint.
    const float edge_distance = (next - nearest) / 2 * std::numbers::pi_v<float> / 180.0F * r;
    if (sectors.size() > 1 && edge_distance < 0.008F) return kWheelSeparatorColour;
    return WheelWedgeColour(wedge);
}

engine::Color PointerAt(float x, float y) {
    // Apex at the bottom centre, base along the top edge.
    const float half_width = (1 - y) / 2; // 1 at the top, 0 at the bottom
    if (y < -1 || y > 1 || std::abs(x) > half_width) return kClear;
    const bool near_edge = y < -0.9F || std::abs(x) > half_width - 0.1F;
    return near_edge ? kOutline : kWhite;
}

engine::Color DiscAt(float x, float y) { return std::hypot(x, y) <= 1 ? kWhite : kClear; }

// `shape` gives the colour of one point, in coordinates of -1..1 across the picture (y down).
template <class Shape> RgbaImage Paint(int pixels, const Shape& shape) {
    RgbaImage image(pixels, pixels);
    const float pixel = 2.0F / static_cast<float>(pixels);
    const float step = pixel / kSubsamples;
    for (int py = 0; py < pixels; ++py) {
        for (int px = 0; px < pixels; ++px) {
            const float left = -1 + static_cast<float>(px) * pixel;
            const float top = -1 + static_cast<float>(py) * pixel;
            // Inside a shape all corners agree; only pixels on an edge need the finer samples.
            const engine::Color centre = shape(left + pixel / 2, top + pixel / 2);
            const bool uniform = shape(left, top) == centre && shape(left + pixel, top) == centre &&
                                 shape(left, top + pixel) == centre && shape(left + pixel, top + pixel) == centre;
            if (uniform) {
                image.Set(px, py, centre);
                continue;
            }
            // Average premultiplied samples so edges fade into transparency without dark fringes.
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSubsamples; ++sy) {
                for (int sx = 0; sx < kSubsamples; ++sx) {
                    const engine::Color c =
                        shape(left + (static_cast<float>(sx) + 0.5F) * step, top + (static_cast<float>(sy) + 0.5F) * step);
                    const float alpha = static_cast<float>(c.a) / 255.0F;
                    r += static_cast<float>(c.r) * alpha;
                    g += static_cast<float>(c.g) * alpha;
                    b += static_cast<float>(c.b) * alpha;
                    a += alpha;
                }
            }
            if (a <= 0) continue;
            auto channel = [](float v) { return static_cast<std::uint8_t>(std::lround(std::min(v, 255.0F))); };
            const float samples = kSubsamples * kSubsamples;
            image.Set(px, py, {channel(r / a), channel(g / a), channel(b / a), channel(a / samples * 255.0F)});
        }
    }
    return image;
}

} // namespace

SpriteShape ShapeOfSprite(std::string_view name) {
    if (name == "pointer") return SpriteShape::Pointer;
    if (name == "disc") return SpriteShape::Disc;
    if (name == "panel") return SpriteShape::Panel;
    return SpriteShape::Plain;
}

SpriteShape ShapeOfItem(const engine::DrawItem& item) {
    if (item.sectors && !item.sectors->empty()) return SpriteShape::Wheel;
    return item.sprite ? ShapeOfSprite(*item.sprite) : SpriteShape::Plain;
}

engine::Color WheelWedgeColour(std::size_t wedge) { return kWedgeColours[wedge % kWedgeColours.size()]; }

std::size_t WheelWedgeAt(std::span<const float> sectors, float degrees_ccw_from_top) {
    std::size_t wedge = 0;
    for (std::size_t k = 1; k < sectors.size(); ++k) {
        if (AngleBetween(degrees_ccw_from_top, sectors[k]) < AngleBetween(degrees_ccw_from_top, sectors[wedge])) wedge = k;
    }
    return wedge;
}

std::optional<RgbaImage> PaintSprite(SpriteShape shape, int pixels, std::span<const float> sectors) {
    assert(pixels > 0 && "sprite size must be positive");
    switch (shape) {
    case SpriteShape::Wheel:
        if (sectors.empty()) return std::nullopt;
        return Paint(pixels, [sectors](float x, float y) { return WheelAt(sectors, x, y); });
    case SpriteShape::Pointer:
        return Paint(pixels, PointerAt);
    case SpriteShape::Disc:
        return Paint(pixels, DiscAt);
    case SpriteShape::Panel:
    case SpriteShape::Plain:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace wickspin::frontend
