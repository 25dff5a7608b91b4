// The match scene drawn in a real SDL window (offscreen video driver), checked for what a player
// must see: the wheel in its twelve colours, the twelve sector labels, and the spin button.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "client/app/practice_session.h"
#include "client/engine/draw_list.h"
#include "client/frontend/sdl/png_file.h"
#include "testsupport/client/screenshot_check.h"
#include "client/frontend/sdl/sdl_renderer.h"
#include "client/frontend/sdl/sdl_window.h"
#include "client/game/match/game_scene.h"
#include "client/game/match/ui_manager.h"

namespace wickspin::app {
namespace {

constexpr std::array<engine::Color, 12> kWedgeColours{{
    {200, 40, 40, 255}, {30, 90, 180, 255}, {210, 120, 10, 255}, {40, 140, 60, 255}, {150, 50, 160, 255}, {20, 150, 160, 255},
    {210, 70, 120, 255}, {80, 50, 140, 255}, {160, 130, 10, 255}, {110, 70, 40, 255}, {100, 140, 20, 255}, {50, 110, 110, 255},
}};

TEST(MatchScreenshot, shows_the_wheel_its_twelve_sector_labels_and_the_spin_button) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    auto opened = frontend::SdlWindow::Open(frontend::WindowSettings{"Wickspin", 1280, 720, {1280, 720}, false, true});
    ASSERT_TRUE(opened.window) << opened.error;
    engine::Engine engine;
    engine.log().set_console(false);
    PracticeSession session(engine, "Screenshot", 3);
    // Play headless until the computer's innings is over and the spin button is offered.
    for (int frame = 0; frame < 60 * 120; ++frame) {
        engine.Tick(1.0 / 60);
        auto* ui = game::UIManager::_instance.get();
        if (ui && ui->_playbutton->gameObject().activeInHierarchy() && ui->_playbutton->interactable) break;
    }
    frontend::SdlRenderer renderer(*opened.window, engine.log());
    ASSERT_TRUE(renderer.has_font());
    engine.set_renderer(&renderer);
    engine.Tick(1.0 / 60);
    const auto image = renderer.CaptureFrame();
    engine.set_renderer(nullptr);
    const auto box = opened.window->letterbox();
    if (const char* keep = std::getenv("WICKSPIN_SCREENSHOT")) frontend::SavePng(image, keep);

    auto* wheel = engine.Find(game::kWheelName);
    ASSERT_NE(wheel, nullptr);
    const auto wheel_place = engine::PlacementOf(*wheel, engine.canvas_size());
    const auto wheel_area = frontend::CanvasBox(box, wheel_place.center, wheel_place.size);
    int colours_seen = 0;
    for (const auto colour : kWedgeColours) colours_seen += frontend::FractionNear(image, wheel_area, colour, 12) > 0.01 ? 1 : 0;
    EXPECT_EQ(colours_seen, 12) << "all twelve sectors are visible";

    for (std::size_t sector = 0; sector < 12; ++sector) {
        auto* label = wheel->FindChild("Sector" + std::to_string(sector));
        ASSERT_NE(label, nullptr);
        const auto placed = engine::PlacementOf(*label, engine.canvas_size());
        const auto area = frontend::CanvasBox(box, placed.center, {44, 30});
        // Small glyphs turned by the wheel: strokes across rows or columns, with some ink.
        const auto contrast = frontend::MeasureTextContrast(image, area, 60);
        EXPECT_TRUE(contrast.crossed_rows + contrast.crossed_columns >= 6 && contrast.ink_fraction > 0.01 && contrast.ink_fraction < 0.6)
            << "label of sector " << sector << " (" << game::SectorLabel(sector) << ") rows " << contrast.crossed_rows << " columns "
            << contrast.crossed_columns << " ink " << contrast.ink_fraction;
    }

    auto* spin = engine.Find(game::kSpinButtonName);
    ASSERT_NE(spin, nullptr);
    const auto spin_place = engine::PlacementOf(*spin, engine.canvas_size());
    const auto spin_area = frontend::CanvasBox(box, spin_place.center, spin_place.size);
    EXPECT_GT(frontend::FractionNear(image, spin_area, {214, 64, 52, 255}, 24), 0.4) << "the button's colour";
    EXPECT_TRUE(frontend::LooksLikeText(image, spin_area)) << "its SPIN label";
}

} // namespace
} // namespace wickspin::app
