#include "client/frontend/sdl/sprite_art.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <tuple>

namespace wickspin::frontend {
namespace {

TEST(SpriteArt, names_pick_their_shapes_and_anything_else_is_a_plain_rect) {
    EXPECT_EQ(ShapeOfSprite("wheel12"), SpriteShape::Wheel12);
    EXPECT_EQ(ShapeOfSprite("pointer"), SpriteShape::Pointer);
    EXPECT_EQ(ShapeOfSprite("disc"), SpriteShape::Disc);
    EXPECT_EQ(ShapeOfSprite("panel"), SpriteShape::Panel);
    EXPECT_EQ(ShapeOfSprite("Wheel12"), SpriteShape::Plain);
    EXPECT_EQ(ShapeOfSprite("ball"), SpriteShape::Plain);
}

TEST(SpriteArt, wedge_k_is_centred_thirty_times_k_plus_one_degrees_counter_clockwise_from_the_top) {
    const struct {
        float degrees;
        int wedge;
    } cases[] = {{30, 0}, {16, 0}, {44, 0}, {46, 1}, {60, 1}, {330, 10}, {0, 11}, {350, 11}, {14, 11}, {-10, 11}, {375, 0}};
    for (const auto& c : cases) EXPECT_EQ(WheelWedgeAt(c.degrees), c.wedge) << c.degrees;
    for (int k = 0; k < kWheelWedges; ++k) EXPECT_EQ(WheelWedgeAt(WheelWedgeCentreDegrees(k)), k);
}

TEST(SpriteArt, the_painted_wheel_shows_each_wedge_colour_at_its_centre_direction_with_a_rim) {
    const int size = 256;
    const auto wheel = PaintSprite(SpriteShape::Wheel12, size);
    ASSERT_TRUE(wheel);
    const float c = size / 2.0F;
    const auto at = [&](float degrees, float fraction) {
        const float a = degrees * std::numbers::pi_v<float> / 180;
        // Counter-clockwise from the top on a y-down picture: up is -y, and turning left goes to -x.
        return wheel->At(static_cast<int>(c - fraction * c * std::sin(a)), static_cast<int>(c - fraction * c * std::cos(a)));
    };
    std::set<std::tuple<int, int, int>> colours;
    for (int k = 0; k < kWheelWedges; ++k) {
        EXPECT_EQ(at(WheelWedgeCentreDegrees(k), 0.6F), WheelWedgeColour(k)) << "wedge " << k;
        EXPECT_NE(WheelWedgeColour(k), WheelWedgeColour((k + 1) % kWheelWedges));
        colours.insert({WheelWedgeColour(k).r, WheelWedgeColour(k).g, WheelWedgeColour(k).b});
    }
    EXPECT_EQ(colours.size(), static_cast<std::size_t>(kWheelWedges));
    EXPECT_EQ(at(123, 0.97F), kWheelRimColour);
    EXPECT_EQ(wheel->At(0, 0).a, 0) << "outside the disc is clear";
    EXPECT_EQ(wheel->At(size / 2, size / 2), kWheelRimColour) << "hub";
}

TEST(SpriteArt, the_pointer_points_down_and_the_disc_is_round) {
    const auto pointer = PaintSprite(SpriteShape::Pointer, 64);
    ASSERT_TRUE(pointer);
    auto opaque_in_row = [](const RgbaImage& image, int y) {
        int n = 0;
        for (int x = 0; x < image.width; ++x) n += image.At(x, y).a > 128 ? 1 : 0;
        return n;
    };
    EXPECT_GT(opaque_in_row(*pointer, 2), 56);
    EXPECT_LT(opaque_in_row(*pointer, 60), 8);
    EXPECT_GT(opaque_in_row(*pointer, 60), 0);

    const auto disc = PaintSprite(SpriteShape::Disc, 64);
    ASSERT_TRUE(disc);
    EXPECT_EQ(disc->At(32, 32).a, 255);
    EXPECT_EQ(disc->At(1, 1).a, 0);
    EXPECT_NEAR(opaque_in_row(*disc, 32), 64, 2);
    EXPECT_NEAR(opaque_in_row(*disc, 12), 2 * std::sqrt(32.0 * 32 - 20.0 * 20), 2);

    EXPECT_FALSE(PaintSprite(SpriteShape::Panel, 64));
    EXPECT_FALSE(PaintSprite(SpriteShape::Plain, 64));
}

} // namespace
} // namespace wickspin::frontend
