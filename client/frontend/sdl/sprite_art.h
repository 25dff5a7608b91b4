#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "client/engine/draw_list.h"
#include "client/engine/geometry.h"
#include "client/frontend/sdl/rgba_image.h"

namespace wickspin::frontend {

// The procedural pictures an Image can ask for. Each is painted once; the renderer tints it with
// the item's colour (white leaves it as painted).
enum class SpriteShape {
    Wheel,   // an image with sectors: a wedge for each, with a rim and a hub
    Pointer, // a triangle pointing down, for the top of the wheel
    Disc,    // a filled circle (an ellipse when its rectangle is not square)
    Panel,   // a rounded rectangle, drawn as geometry so its corners keep their shape at any size
    Plain,   // any other name: a plain rectangle
};

// The picture named `name` (a name the art does not have is a plain rectangle).
[[nodiscard]] SpriteShape ShapeOfSprite(std::string_view name);
// The picture of one draw item: a wheel when the item has sectors, whatever it is named.
[[nodiscard]] SpriteShape ShapeOfItem(const engine::DrawItem& item);

// Colour of wedge k: twelve distinct colours, repeated on a wheel of more wedges, so neighbours
// differ on any wheel but one of 13, 25... wedges, where the last and the first meet.
[[nodiscard]] engine::Color WheelWedgeColour(std::size_t wedge);
// The wedge under a direction in the wheel's own frame (degrees counter-clockwise from twelve
// o'clock): the one whose middle, of `sectors` (as engine::Image::sectors), is nearest.
[[nodiscard]] std::size_t WheelWedgeAt(std::span<const float> sectors, float degrees_ccw_from_top);

inline constexpr engine::Color kWheelRimColour{70, 45, 25, 255};
inline constexpr engine::Color kWheelSeparatorColour{35, 30, 28, 255};
// Radii as fractions of the wheel's radius.
inline constexpr float kWheelRimInner = 0.94F;
inline constexpr float kWheelHubRadius = 0.07F;

// Corner radius of a "panel" whose Image asks for none, as a fraction of its shorter side.
inline constexpr float kPanelCornerFraction = 0.12F;

// The size each textured shape is painted at once, scaled when drawn (0: drawn as geometry).
[[nodiscard]] constexpr int SpritePixels(SpriteShape shape) {
    switch (shape) {
    case SpriteShape::Wheel:
        return 512;
    case SpriteShape::Pointer:
        return 128;
    case SpriteShape::Disc:
        return 256;
    case SpriteShape::Panel:
    case SpriteShape::Plain:
        return 0;
    }
    return 0;
}

// The picture of a textured shape at `pixels` x `pixels` (Wheel, with these sectors; Pointer, Disc);
// nothing for the shapes drawn as geometry, nor for a wheel without sectors.
[[nodiscard]] std::optional<RgbaImage> PaintSprite(SpriteShape shape, int pixels, std::span<const float> sectors = {});

} // namespace wickspin::frontend
