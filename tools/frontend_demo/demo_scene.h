#pragma once

#include <array>

#include "client/engine/engine.h"
#include "client/engine/geometry.h"

namespace wickspin::frontend::demo {

// A small scene that uses every kind of drawing the front-end knows: the wheel turned by its
// transform with a label on each of its sectors, the pointer above it and a button with a
// caption. The picture tests check it and the demo program shows it.

// The demo wheel's own sectors (ten, the first at twelve o'clock), unlike the game's: the front-end
// draws whatever sectors an image is handed.
inline constexpr std::array<float, 10> kDemoSectors{0, 36, 72, 108, 144, 180, 216, 252, 288, 324};

inline constexpr engine::Vec2 kWheelCentre{640, 360};
inline constexpr float kWheelRadius = 250;
inline constexpr float kLabelRadius = 195;
inline constexpr engine::Vec2 kLabelSize{60, 40};
inline constexpr engine::Color kWhite{255, 255, 255, 255};
inline constexpr engine::Color kPointerColour{250, 210, 40, 255};
inline constexpr engine::Color kButtonColour{30, 160, 230, 255};
inline constexpr engine::Vec2 kButtonCentre{1100, 640};
inline constexpr engine::Vec2 kButtonSize{200, 80};

// A point at `radius` from the wheel's centre, `degrees` counter-clockwise from twelve o'clock.
[[nodiscard]] engine::Vec2 OnWheel(float degrees, float radius);

// The wheel is named "Wheel", turned `wheel_turn` degrees counter-clockwise, with kDemoSectors;
// label k ("Label<k>", showing k) sits on wedge k; the button is "SpinButton".
void BuildWheelScene(engine::Engine& engine, float wheel_turn);

} // namespace wickspin::frontend::demo
