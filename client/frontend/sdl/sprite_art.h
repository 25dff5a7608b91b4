#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "client/engine/geometry.h"
#include "client/frontend/sdl/rgba_image.h"

namespace wickspin::frontend {

// The named procedural pictures an Image can ask for. Each is painted once; the renderer tints it
// with the item's colour (white leaves it as painted).
enum class SpriteShape {
    Wheel12, // twelve 30-degree wedges with a rim and a hub
    Pointer, // a triangle pointing down, for the top of the wheel
    Disc,    // a filled circle (an ellipse when its rectangle is not square)
    Panel,   // a rounded rectangle, drawn as geometry so its corners keep their shape at any size
    Plain,   // any other name: a plain rectangle
};

[[nodiscard]] SpriteShape ShapeOfSprite(std::string_view name);

inline constexpr int kWheelWedges = 12;

// Colour of wedge k of "wheel12"; neighbours always differ and all twelve are distinct.
[[nodiscard]] engine::Color WheelWedgeColour(int wedge);
// Centre of wedge k in degrees counter-clockwise from twelve o'clock: 30 * (k + 1).
[[nodiscard]] float WheelWedgeCentreDegrees(int wedge);
// The wedge under a direction given in degrees counter-clockwise from twelve o'clock.
[[nodiscard]] int WheelWedgeAt(float degrees_ccw_from_top);

inline constexpr engine::Color kWheelRimColour{70, 45, 25, 255};
inline constexpr engine::Color kWheelSeparatorColour{35, 30, 28, 255};
// Radii as fractions of the wheel's radius.
inline constexpr float kWheelRimInner = 0.94F;
inline constexpr float kWheelHubRadius = 0.07F;

// Corner radius of a "panel" whose Image asks for none, as a fraction of its shorter side.
inline constexpr float kPanelCornerFraction = 0.12F;

// The picture of a textured shape at `pixels` x `pixels` (Wheel12, Pointer, Disc); nothing for the
// shapes drawn as geometry.
[[nodiscard]] std::optional<RgbaImage> PaintSprite(SpriteShape shape, int pixels);

} // namespace wickspin::frontend
