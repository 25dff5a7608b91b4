#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "client/engine/text.h"
#include "client/frontend/sdl/png_file.h"
#include "client/frontend/sdl/sdl_renderer.h"
#include "client/frontend/sdl/sprite_art.h"
#include "testsupport/client/offscreen_fixture.h"
#include "testsupport/client/screenshot_check.h"
#include "testsupport/client/text_bounds_check.h"
#include "tools/frontend_demo/demo_scene.h"

namespace wickspin::frontend {
namespace {

using engine::Color;
using engine::Vec2;
using namespace demo;

constexpr float kWheelTurn = 37; // degrees counter-clockwise

// One table entry serves as both the angle where a wedge's colour is sampled and the angle of its
// label.
float LabelDegrees(std::size_t wedge) { return kDemoSectors[wedge]; }

// Fixes the turn, leaving a function of the engine alone that can be handed to ShowScene.
void BuildWheelScene(engine::Engine& e) { demo::BuildWheelScene(e, kWheelTurn); }

class WheelPictureTest : public OffscreenWindowTest {
protected:
    void SetUp() override {
        OffscreenWindowTest::SetUp();
        // The scene has to be shown first, since a capture is empty until something has been
        // rendered.
        ShowScene(BuildWheelScene);
        // One file per test, since ctest runs them side by side.
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const auto path = std::filesystem::path(::testing::TempDir()) / (std::string("wickspin_") + test->name() + ".png");
        ASSERT_TRUE(renderer->SaveScreenshot(path));
        auto loaded = LoadPng(path);
        // Removed before the load is asserted, so a picture that fails to load leaves no file
        // behind.
        std::filesystem::remove(path);
        ASSERT_TRUE(loaded);
        picture = std::move(*loaded);
        box = window->letterbox();
    }
    PixelRect Around(Vec2 centre, Vec2 size) const { return CanvasBox(box, centre, size); }

    RgbaImage picture;
    Letterbox box;
};

TEST_F(WheelPictureTest, every_wedge_shows_its_colour_where_the_turned_wheel_puts_it) {
    for (std::size_t k = 0; k < kDemoSectors.size(); ++k) {
        const Vec2 spot = OnWheel(kDemoSectors[k] + kWheelTurn, 0.45F * kWheelRadius);
        // At scale 1 the box holds 256 pixels, of which at least 231 must match.
        EXPECT_GT(FractionNear(picture, Around(spot, {16, 16}), WheelWedgeColour(k), 12), 0.9) << "wedge " << k;
    }
}

TEST_F(WheelPictureTest, the_rim_closes_the_wheel_and_the_canvas_shows_around_it) {
    for (float degrees : {60.0F, 150.0F, 230.0F, 310.0F}) { // clear of the pointer at the top
        // 0.97 of the radius lies on the rim and 1.15 lies beyond the wheel. Half a match is
        // enough on the rim, where a tiny box can catch blended edge pixels.
        EXPECT_GT(FractionNear(picture, Around(OnWheel(degrees, 0.97F * kWheelRadius), {4, 4}), kWheelRimColour, 30), 0.5);
        EXPECT_GT(FractionNear(picture, Around(OnWheel(degrees + 10, 1.15F * kWheelRadius), {10, 10}),
                               RendererSettings{}.background, 4),
                  0.95);
    }
}

TEST_F(WheelPictureTest, each_label_is_drawn_at_its_turned_place_and_nowhere_between) {
    for (std::size_t k = 0; k < kDemoSectors.size(); ++k) {
        const Vec2 at = OnWheel(LabelDegrees(k) + kWheelTurn, kLabelRadius);
        EXPECT_TRUE(LooksLikeText(picture, Around(at, {44, 44}))) << "label " << k;
        // The shape check says nothing about colour, so white ink is measured too: over 3% of 1936
        // pixels means at least 59 at scale 1.
        EXPECT_GT(FractionNear(picture, Around(at, {44, 44}), kWhite, 40), 0.03) << "label " << k;
        // Halfway to the next label there is wedge colour and a dark separator, never white ink.
        const Vec2 between = OnWheel(LabelDegrees(k) + 180.0F / kDemoSectors.size() + kWheelTurn, kLabelRadius);
        // 180 divided by the number of wedges is half a step between labels; 8 wedges would give
        // 22.5 degrees. Of the 196 pixels here, at most one may be near white.
        EXPECT_LT(FractionNear(picture, Around(between, {14, 14}), kWhite, 60), 0.01) << "between " << k << " and " << k + 1;
    }
}

TEST_F(WheelPictureTest, the_pointer_stands_above_the_wheel_and_points_down) {
    // Canvas y grows downwards, so this point is 10 units above the wheel's top edge.
    const Vec2 centre{kWheelCentre.x, kWheelCentre.y - kWheelRadius - 10};
    const double top = FractionNear(picture, Around({centre.x, centre.y - 13}, {40, 12}), kPointerColour, 30);
    const double bottom = FractionNear(picture, Around({centre.x, centre.y + 13}, {40, 12}), kPointerColour, 30);
    EXPECT_GT(top, 0.5);
    // The two boxes are equal in size, 13 units above and below the centre. A shape that narrows
    // downwards fills less of the lower one, yet must still reach it.
    EXPECT_LT(bottom, top / 2);
    EXPECT_GT(bottom, 0.0);
}

TEST_F(WheelPictureTest, the_button_is_one_patch_of_its_colour_with_its_four_letters) {
    // Found the way scene tests find things: by the object's placement in the tree.
    const PixelRect button = BoundsOf(box, engine::PlacementOf(*engine->Find("SpinButton"), engine->canvas_size()));
    EXPECT_GT(FractionNear(picture, button, kButtonColour, 20), 0.5);
    // The whole picture is searched, so a second patch in the button's colour anywhere would fail.
    EXPECT_EQ(CountBlobs(picture, {0, 0, picture.width, picture.height}, kButtonColour, 20, 400), 1);
    EXPECT_TRUE(LooksLikeText(picture, button));
    // Letters that touched would merge into one blob and lower the count.
    EXPECT_EQ(CountBlobs(picture, button, kWhite, 60, 6), 4) << "S, P, I and N";
    // Rounded corners: the very corner shows the canvas, not the button.
    EXPECT_LT(FractionNear(picture, Around({kButtonCentre.x - 98, kButtonCentre.y - 38}, {3, 3}), kButtonColour, 20), 0.2);
}

// A still screen costs next to nothing: a frame that shows what the last one showed is neither drawn
// nor presented; a change, a lost picture or a new window size is drawn at once.
TEST_F(OffscreenWindowTest, a_frame_that_shows_nothing_new_is_neither_drawn_nor_presented) {
    engine::Text* label = nullptr;
    ShowScene([&](engine::Engine& e) {
        auto& object = e.CreateObject("label");
        object.transform() = {{100, 100}, {400, 60}, 0};
        label = &object.AddComponent<engine::Text>("Waiting", 30);
    });
    for (int frame = 0; frame < 5; ++frame) engine->Tick(1.0 / 60);
    EXPECT_EQ(renderer->frames_drawn(), 1U);
    EXPECT_EQ(renderer->frames_kept(), 5U);
    EXPECT_FALSE(renderer->presented_last_frame());
    label->text = "Go!";
    engine->Tick(1.0 / 60);
    EXPECT_EQ(renderer->frames_drawn(), 2U);
    EXPECT_TRUE(renderer->presented_last_frame());
    renderer->Invalidate();
    engine->Tick(1.0 / 60);
    EXPECT_EQ(renderer->frames_drawn(), 3U) << "the window lost what it showed";
    window->SetSize(800, 600);
    engine->Tick(1.0 / 60);
    EXPECT_EQ(renderer->frames_drawn(), 4U) << "a new size";
    engine->Tick(1.0 / 60);
    EXPECT_EQ(renderer->frames_drawn(), 4U);
}

// A label drawn in its box whatever its length: shrunk a little, then broken into lines, kept clear of
// the box's edges; only a word wider than any box at the smallest size is left outside, and the
// picture check finds it.
TEST_F(OffscreenWindowTest, text_is_fitted_to_its_box_and_what_cannot_be_is_found_outside_it) {
    engine::Text* label = nullptr;
    ShowScene([&](engine::Engine& e) {
        auto& object = e.CreateObject("caption");
        object.transform() = {{100, 100}, {180, 52}, 0};
        label = &object.AddComponent<engine::Text>("New account", 30);
        label->bold = true;
    });
    const auto box = window->letterbox();
    const auto drawn = [&] { return TextOutsideItsBox(*renderer, *engine, box); };
    EXPECT_TRUE(drawn().empty()) << Describe(drawn());
    label->text = "Player Connected !..Wait for opponent player to start the match";
    EXPECT_TRUE(drawn().empty()) << Describe(drawn());
    label->text = "Supercalifragilisticexpialidocious-Supercalifragilisticexpialidocious";
    const auto spills = drawn();
    ASSERT_EQ(spills.size(), 1U);
    EXPECT_EQ(spills[0].where, "caption");
    EXPECT_GT(spills[0].pixels_outside, 0);
}

TEST_F(OffscreenWindowTest, a_missing_font_is_logged_once_and_text_is_left_out) {
    RendererSettings settings;
    settings.font_folder = "/nonexistent/fonts";
    ShowScene(BuildWheelScene, settings);
    // Another frame is run because the error must come from building the renderer, not from each
    // draw; the count below has to stay at one.
    engine->Tick(1.0 / 60);
    EXPECT_FALSE(renderer->has_font());
    const auto& lines = engine->log().lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& line) { return line.text.starts_with("no font at"); }), 1);
    const RgbaImage picture = renderer->CaptureFrame();
    const PixelRect button = CanvasBox(window->letterbox(), kButtonCentre, kButtonSize);
    // With no letters over it the button is nearly all its own colour, hence 0.9 here against 0.5
    // in the test with text.
    EXPECT_GT(FractionNear(picture, button, kButtonColour, 20), 0.9);
    EXPECT_EQ(CountBlobs(picture, button, kWhite, 60, 6), 0);
}

TEST_F(OffscreenWindowTest, text_turned_a_quarter_counter_clockwise_stands_upright) {
    // A long word turned 90 degrees counter-clockwise stands upright: tall, not wide.
    ShowScene([](engine::Engine& e) {
        auto& label = e.CreateObject("Upright");
        // The centre is (640, 360). After the quarter turn the rectangle covers x 620 to 660 and y
        // 160 to 560.
        label.transform() = {{440, 340}, {400, 40}, 90};
        label.AddComponent<engine::Text>("WICKSPIN", 32, kWhite).bold = true;
    });
    const RgbaImage picture = renderer->CaptureFrame();
    const Letterbox box = window->letterbox();
    EXPECT_GT(FractionNear(picture, CanvasBox(box, {640, 360}, {40, 160}), kWhite, 60), 0.1);
    // These two boxes lie inside the unturned rectangle, x 440 to 840, and outside the turned one.
    EXPECT_EQ(FractionNear(picture, CanvasBox(box, {540, 360}, {60, 30}), kWhite, 60), 0.0);
    EXPECT_EQ(FractionNear(picture, CanvasBox(box, {740, 360}, {60, 30}), kWhite, 60), 0.0);
}

TEST_F(OffscreenWindowTest, aligned_text_turns_with_its_rectangle_about_the_rectangle_centre) {
    // Left-aligned text sits at the rectangle's left end; a quarter turn counter-clockwise takes
    // that end below the centre.
    ShowScene([](engine::Engine& e) {
        auto& label = e.CreateObject("Left");
        label.transform() = {{440, 340}, {400, 40}, 90};
        auto& own = label.AddComponent<engine::Text>("WICK", 32, kWhite);
        own.bold = true;
        own.align = engine::TextAlign::Left;
    });
    const RgbaImage picture = renderer->CaptureFrame();
    const Letterbox box = window->letterbox();
    // The left end turns to y 560, and this box covers 465 to 565. The next one covers the
    // opposite end, where right-aligned text or a clockwise turn would show.
    EXPECT_TRUE(LooksLikeText(picture, CanvasBox(box, {640, 515}, {44, 100})));
    EXPECT_EQ(FractionNear(picture, CanvasBox(box, {640, 205}, {44, 100}), kWhite, 60), 0.0);
    // This is the left end before turning. Ink here would mean the text was turned about its own
    // centre instead of the rectangle's.
    EXPECT_EQ(FractionNear(picture, CanvasBox(box, {480, 360}, {100, 44}), kWhite, 60), 0.0);
}

} // namespace
} // namespace wickspin::frontend
