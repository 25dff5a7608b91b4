/*
 * Checks the fit against worked cases, the round trip between canvas and output points, and the
 * result for an output with no area.
 */
#include <gtest/gtest.h>

#include "client/frontend/sdl/letterbox.h"

namespace wickspin::frontend {
namespace {

// An output size in pixels with the scale and top-left offset expected for a 1280x720 canvas.
struct FitCase {
    int width, height;
    float scale, offset_x, offset_y;
};

TEST(Letterbox, fits_the_canvas_uniformly_and_centres_it_between_bars) {
    const FitCase cases[] = {
        {1280, 720, 1, 0, 0},                                           // exact
        {640, 360, 0.5F, 0, 0},                                         // same shape, smaller
        {640, 720, 0.5F, 0, 180},                                       // tall: bars above and below
        {1280, 400, 400.0F / 720, (1280 - 1280 * 400.0F / 720) / 2, 0}, // wide: bars left and right
        {2560, 1600, 2, 0, 80},                                         // high-density output
    };
    for (const auto& c : cases) {
        const Letterbox box = Letterbox::Fit({1280, 720}, c.width, c.height);
        EXPECT_FLOAT_EQ(box.scale, c.scale) << c.width << "x" << c.height;
        EXPECT_NEAR(box.offset.x, c.offset_x, 1e-3) << c.width << "x" << c.height;
        EXPECT_NEAR(box.offset.y, c.offset_y, 1e-3) << c.width << "x" << c.height;
        const engine::Rect area = box.CanvasArea();
        // The small allowance is for float rounding, as the side that decides the scale fills the
        // output exactly.
        EXPECT_LE(area.width, static_cast<float>(c.width) + 0.01F);
        EXPECT_LE(area.height, static_cast<float>(c.height) + 0.01F);
    }
}

TEST(Letterbox, output_and_canvas_points_map_back_and_forth) {
    // The scale is 1000 / 1280 = 0.78125, so the picture is 562.5 pixels high with bars of 218.75
    // above and below; output y = 10 therefore lies on the top bar.
    const Letterbox box = Letterbox::Fit({1280, 720}, 1000, 1000);
    for (engine::Vec2 p : {engine::Vec2{0, 0}, engine::Vec2{1280, 720}, engine::Vec2{333, 77}}) {
        const engine::Vec2 back = box.ToCanvas(box.ToOutput(p));
        EXPECT_NEAR(back.x, p.x, 1e-3);
        EXPECT_NEAR(back.y, p.y, 1e-3);
    }
    // A point on the top bar lies above the canvas.
    EXPECT_LT(box.ToCanvas({500, 10}).y, 0);
}

TEST(Letterbox, an_output_without_area_shows_nothing_and_maps_no_point_inside) {
    // One zero side is enough for Fit to leave the scale at 0, and ToCanvas then answers {-1, -1}
    // for every point.
    const Letterbox box = Letterbox::Fit({1280, 720}, 0, 720);
    EXPECT_EQ(box.scale, 0);
    const engine::Vec2 p = box.ToCanvas({0, 0});
    EXPECT_LT(p.x, 0);
    EXPECT_LT(p.y, 0);
}

} // namespace
} // namespace wickspin::frontend
