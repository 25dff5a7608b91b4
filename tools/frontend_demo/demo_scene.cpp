/*
 * Builds the demo wheel, its labels, the pointer and the spin button as engine objects. Direction
 * turns an angle into a unit vector, which OnWheel uses for window positions and BuildWheelScene
 * for label positions inside the wheel.
 */
#include "tools/frontend_demo/demo_scene.h"

#include <cmath>
#include <numbers>
#include <string>

#include "client/engine/button.h"
#include "client/engine/image.h"
#include "client/engine/text.h"

namespace wickspin::frontend::demo {

namespace {
engine::Vec2 Direction(float degrees) {
    const float a = degrees * std::numbers::pi_v<float> / 180;
    // Screen y grows downwards, so 0 degrees gives (0, -1), straight up, and 90 gives (-1, 0), to
    // the left: counter-clockwise.
    return {-std::sin(a), -std::cos(a)};
}
} // namespace

engine::Vec2 OnWheel(float degrees, float radius) {
    const engine::Vec2 d = Direction(degrees);
    return {kWheelCentre.x + radius * d.x, kWheelCentre.y + radius * d.y};
}

void BuildWheelScene(engine::Engine& engine, float wheel_turn) {
    auto& wheel = engine.CreateObject("Wheel");
    wheel.transform() = {
        {kWheelCentre.x - kWheelRadius, kWheelCentre.y - kWheelRadius}, {2 * kWheelRadius, 2 * kWheelRadius}, wheel_turn};
    wheel.AddComponent<engine::Image>(kWhite).sectors.assign(kDemoSectors.begin(), kDemoSectors.end());
    for (std::size_t k = 0; k < kDemoSectors.size(); ++k) {
        // Laid out in the wheel's own frame, so the labels turn with it.
        const float degrees = kDemoSectors[k];
        const engine::Vec2 d = Direction(degrees);
        const engine::Vec2 centre{kWheelRadius + kLabelRadius * d.x, kWheelRadius + kLabelRadius * d.y};
        auto& label = engine.CreateObject("Label" + std::to_string(k), &wheel);
        // A transform takes the top-left corner, so half the label size comes off the centre.
        // Label 0 is centred at (250, 55) in the wheel's frame and starts at (220, 35).
        label.transform() = {{centre.x - kLabelSize.x / 2, centre.y - kLabelSize.y / 2}, kLabelSize, degrees};
        label.AddComponent<engine::Text>(std::to_string(k), 28, kWhite).bold = true;
    }
    auto& pointer = engine.CreateObject("Pointer");
    // Spans y 80 to 120 while the wheel's top edge is at 110, so the pointer overlaps the rim by
    // 10.
    pointer.transform() = {{kWheelCentre.x - 20, kWheelCentre.y - kWheelRadius - 30}, {40, 40}, 0};
    pointer.AddComponent<engine::Image>(kPointerColour, "pointer");

    auto& button = engine.CreateObject("SpinButton");
    button.transform() = {{kButtonCentre.x - kButtonSize.x / 2, kButtonCentre.y - kButtonSize.y / 2}, kButtonSize, 0};
    button.AddComponent<engine::Image>(kButtonColour).corner_radius = 16;
    button.AddComponent<engine::Button>().hotkey = engine::Key::Space;
    auto& caption = engine.CreateObject("Caption", &button);
    caption.AddComponent<engine::Text>("SPIN", 36, kWhite).bold = true;
}

} // namespace wickspin::frontend::demo
