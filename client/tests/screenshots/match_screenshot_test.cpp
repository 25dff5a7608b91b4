// The match scene drawn in a real SDL window (offscreen video driver), checked for what a player
// must see: the wheel in its twelve colours, the twelve sector labels, and the spin button; and
// that where the wheel stops, the picture under the pointer is the ball the game scores.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>

#include <gtest/gtest.h>

#include "client/app/practice_session.h"
#include "client/engine/draw_list.h"
#include "client/frontend/sdl/png_file.h"
#include "client/frontend/sdl/sdl_renderer.h"
#include "client/frontend/sdl/sdl_window.h"
#include "client/frontend/sdl/sprite_art.h"
#include "client/game/match/ball_outcome.h"
#include "client/game/match/game_scene.h"
#include "client/game/match/ui_manager.h"
#include "testsupport/client/screenshot_check.h"

namespace wickspin::app {
namespace {

// A practice match in a real window, played headless until the computer's innings is over and the
// spin button is offered.
class MatchScreenshot : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        opened = frontend::SdlWindow::Open(frontend::WindowSettings{"Wickspin", 1280, 720, {1280, 720}, false, true});
        ASSERT_TRUE(opened.window) << opened.error;
        engine.log().set_console(false);
        session = std::make_unique<PracticeSession>(engine, "Screenshot", 3);
        for (int frame = 0; frame < 60 * 120; ++frame) {
            engine.Tick(1.0 / 60);
            auto* ui = game::UIManager::_instance.get();
            if (ui && ui->_playbutton->gameObject().activeInHierarchy() && ui->_playbutton->interactable) break;
        }
    }

    frontend::SdlWindow::Opened opened;
    engine::Engine engine;
    std::unique_ptr<PracticeSession> session;
};

TEST_F(MatchScreenshot, shows_the_wheel_its_twelve_sector_labels_and_the_spin_button) {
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
    for (std::size_t sector = 0; sector < game::kSectorCount; ++sector) {
        colours_seen += frontend::FractionNear(image, wheel_area, frontend::WheelWedgeColour(sector), 12) > 0.01 ? 1 : 0;
    }
    EXPECT_EQ(colours_seen, 12) << "all twelve sectors are visible";

    for (std::size_t sector = 0; sector < game::kSectorCount; ++sector) {
        auto* label = wheel->FindChild("Sector" + std::to_string(sector));
        ASSERT_NE(label, nullptr);
        const auto placed = engine::PlacementOf(*label, engine.canvas_size());
        const auto area = frontend::CanvasBox(box, placed.center, {44, 30});
        // Small glyphs turned by the wheel: strokes across rows or columns, with some ink.
        const auto contrast = frontend::MeasureTextContrast(image, area, 60);
        EXPECT_TRUE(contrast.crossed_rows + contrast.crossed_columns >= 6 && contrast.ink_fraction > 0.01 &&
                    contrast.ink_fraction < 0.6)
            << "label of sector " << sector << " (" << game::SectorLabel(sector) << ") rows " << contrast.crossed_rows
            << " columns " << contrast.crossed_columns << " ink " << contrast.ink_fraction;
    }

    auto* spin = engine.Find(game::kSpinButtonName);
    ASSERT_NE(spin, nullptr);
    const auto spin_place = engine::PlacementOf(*spin, engine.canvas_size());
    const auto spin_area = frontend::CanvasBox(box, spin_place.center, spin_place.size);
    EXPECT_GT(frontend::FractionNear(image, spin_area, {214, 64, 52, 255}, 24), 0.4) << "the button's colour";
    EXPECT_TRUE(frontend::LooksLikeText(image, spin_area)) << "its SPIN label";
}

// Where the wheel stops, the game scores a ball; the front-end is handed the wheel's sectors and
// draws them. Both must name the same sector under the pointer: by the table handed over, by the
// label there and by the colour painted there.
TEST_F(MatchScreenshot, the_sector_under_the_pointer_is_the_ball_scored_for_each_stop_angle) {
    const struct {
        int stop_angle; // where a spin leaves the wheel, whole degrees
        const char* label;
        const char* popup;
    } stops[] = {{-30, "BYE", "Leg-Bye"},     {-60, "6", "6-Runs"},         {-90, "2", "2-Runs"},  {-120, "1", "1-Runs"},
                 {-150, "WIDE", "Wide-Ball"}, {-180, "NO BALL", "No-ball"}, {-210, "6", "6-Runs"}, {-240, "4", "4-Runs"},
                 {-270, "3", "3-Runs"},       {-300, "1", "1-Runs"},        {-330, "0", "0-Run"},  {0, "OUT", "Catch Out"}};
    frontend::SdlRenderer renderer(*opened.window, engine.log());
    ASSERT_TRUE(renderer.has_font());
    auto* wheel = engine.Find(game::kWheelName);
    ASSERT_NE(wheel, nullptr);
    std::vector<engine::DrawItem> items;
    for (const auto& stop : stops) {
        const auto* ball = game::OutcomeAtAngle(stop.stop_angle);
        ASSERT_NE(ball, nullptr) << stop.stop_angle;
        EXPECT_EQ(ball->popup, stop.popup) << stop.stop_angle;
        const auto scored = static_cast<std::size_t>(ball - game::kBallOutcomes.data());
        EXPECT_EQ(std::string(game::SectorLabel(scored)), stop.label) << stop.stop_angle;

        wheel->transform().rotation_z = static_cast<float>(stop.stop_angle);
        engine::BuildDrawList(engine, items);
        const auto drawn =
            std::find_if(items.begin(), items.end(), [&](const engine::DrawItem& item) { return item.object == wheel->id(); });
        ASSERT_NE(drawn, items.end());
        ASSERT_NE(drawn->sectors, nullptr) << "the wheel is handed its sectors";
        // The pointer stands at twelve o'clock on the screen: in the turned wheel's own frame that is
        // the turn, backwards.
        const auto under_pointer = frontend::WheelWedgeAt(*drawn->sectors, -drawn->placement.rotation);
        EXPECT_EQ(under_pointer, scored) << "stop " << stop.stop_angle;

        engine.set_renderer(&renderer);
        engine.Tick(0);
        const auto image = renderer.CaptureFrame();
        engine.set_renderer(nullptr);
        const auto box = opened.window->letterbox();
        const auto centre = drawn->placement.center;
        const float radius = drawn->placement.size.y / 2;
        const auto below_pointer = frontend::CanvasBox(box, {centre.x, centre.y - 0.5F * radius}, {10, 10});
        EXPECT_GT(frontend::FractionNear(image, below_pointer, frontend::WheelWedgeColour(scored), 12), 0.9)
            << "the colour under the pointer at stop " << stop.stop_angle;
    }
}

} // namespace
} // namespace wickspin::app
