/*
 * Checks the procedural sprites from the outside: which shape a name or draw item picks, which
 * wedge lies under a direction, and what colours the painted pixels have. The wheel tests share
 * two sector lists, one even and one uneven, so that code assuming equal wedges would fail.
 * Painted pictures are sampled at chosen points or counted along a row, not compared with stored
 * images.
 */
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "client/frontend/sdl/sprite_art.h"

namespace wickspin::frontend {
namespace {

// Two wheels as an image may hand them: twelve even sectors centred 30(k+1) degrees round, as the
// match's, and three uneven ones.
const std::vector<float> kTwelve{30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330, 360};
// The borders lie halfway between middles, at 45, 135 and 270 degrees, so the first and last
// wedges span 135 degrees and the middle one 90.
const std::vector<float> kUneven{0, 90, 180};

TEST(SpriteArt, names_pick_their_shapes_an_image_with_sectors_is_a_wheel_and_anything_else_is_a_plain_rect) {
    EXPECT_EQ(ShapeOfSprite("pointer"), SpriteShape::Pointer);
    EXPECT_EQ(ShapeOfSprite("disc"), SpriteShape::Disc);
    EXPECT_EQ(ShapeOfSprite("panel"), SpriteShape::Panel);
    EXPECT_EQ(ShapeOfSprite("wheel12"), SpriteShape::Plain) << "a wheel comes from its sectors, not its name";
    EXPECT_EQ(ShapeOfSprite("ball"), SpriteShape::Plain);
    const std::string name = "anything";
    engine::DrawItem item;
    item.sprite = &name;
    EXPECT_EQ(ShapeOfItem(item), SpriteShape::Plain);
    // The name is still set here, which shows that sectors win over it.
    item.sectors = &kUneven;
    EXPECT_EQ(ShapeOfItem(item), SpriteShape::Wheel);
}

TEST(SpriteArt, the_wedge_under_a_direction_is_the_sector_whose_middle_is_nearest) {
    const struct {
        // The cases sit just either side of the borders and also leave the 0 to 360 range. A
        // direction of 375 is 15 degrees from both 30 and 360; the tie stays with the lower index,
        // wedge 0.
        const std::vector<float>* sectors;
        float degrees;
        std::size_t wedge;
    } cases[] = {{&kTwelve, 30, 0},   {&kTwelve, 16, 0},  {&kTwelve, 44, 0},   {&kTwelve, 46, 1},  {&kTwelve, 60, 1},
                 {&kTwelve, 330, 10}, {&kTwelve, 0, 11},  {&kTwelve, 350, 11}, {&kTwelve, 14, 11}, {&kTwelve, -10, 11},
                 {&kTwelve, 375, 0},  {&kUneven, 44, 0},  {&kUneven, 46, 1},   {&kUneven, 134, 1}, {&kUneven, 136, 2},
                 {&kUneven, 260, 2},  {&kUneven, 280, 0}, {&kUneven, -30, 0}};
    for (const auto& c : cases) EXPECT_EQ(WheelWedgeAt(*c.sectors, c.degrees), c.wedge) << c.degrees;
    for (std::size_t k = 0; k < kTwelve.size(); ++k) EXPECT_EQ(WheelWedgeAt(kTwelve, kTwelve[k]), k);
}

TEST(SpriteArt, the_painted_wheel_shows_each_wedge_colour_at_its_middle_with_a_rim) {
    const int size = 256;
    const float c = size / 2.0F;
    for (const auto* sectors : {&kTwelve, &kUneven}) {
        const auto wheel = PaintSprite(SpriteShape::Wheel, size, *sectors);
        ASSERT_TRUE(wheel);
        // Reads the pixel at a direction and a fraction of the radius. At 90 degrees and 0.6 the
        // column is 128 - 76.8, cut to 51, left of the centre.
        const auto at = [&](float degrees, float fraction) {
            const float a = degrees * std::numbers::pi_v<float> / 180;
            // Counter-clockwise from the top on a y-down picture: up is -y, and turning left goes to -x.
            return wheel->At(static_cast<int>(c - fraction * c * std::sin(a)), static_cast<int>(c - fraction * c * std::cos(a)));
        };
        std::set<std::tuple<int, int, int>> colours;
        for (std::size_t k = 0; k < sectors->size(); ++k) {
            // A fraction of 0.6 lies well between the hub (0.07) and the rim (0.94), and a wedge's
            // middle is far from its separator lines.
            EXPECT_EQ(at((*sectors)[k], 0.6F), WheelWedgeColour(k)) << "wedge " << k << " of " << sectors->size();
            // The remainder also compares the last wedge with the first, which meet on the wheel.
            EXPECT_NE(WheelWedgeColour(k), WheelWedgeColour((k + 1) % sectors->size()));
            colours.insert({WheelWedgeColour(k).r, WheelWedgeColour(k).g, WheelWedgeColour(k).b});
        }
        EXPECT_EQ(colours.size(), sectors->size());
        EXPECT_EQ(at(123, 0.97F), kWheelRimColour);
        // The corner pixel is about 1.4 radii from the centre.
        EXPECT_EQ(wheel->At(0, 0).a, 0) << "outside the disc is clear";
        EXPECT_EQ(wheel->At(size / 2, size / 2), kWheelRimColour) << "hub";
    }
    EXPECT_FALSE(PaintSprite(SpriteShape::Wheel, size)) << "a wheel without sectors has no picture";
}

TEST(SpriteArt, the_pointer_points_down_and_the_disc_is_round) {
    const auto pointer = PaintSprite(SpriteShape::Pointer, 64);
    ASSERT_TRUE(pointer);
    // Counts pixels more than about half covered, so smoothed edges shift the result by little.
    auto opaque_in_row = [](const RgbaImage& image, int y) {
        int n = 0;
        for (int x = 0; x < image.width; ++x) n += image.At(x, y).a > 128 ? 1 : 0;
        return n;
    };
    // Near the top the triangle is about 61 pixels wide; at row 60 it has narrowed to about 3.5,
    // hence the loose bounds.
    EXPECT_GT(opaque_in_row(*pointer, 2), 56);
    EXPECT_LT(opaque_in_row(*pointer, 60), 8);
    EXPECT_GT(opaque_in_row(*pointer, 60), 0);

    const auto disc = PaintSprite(SpriteShape::Disc, 64);
    ASSERT_TRUE(disc);
    EXPECT_EQ(disc->At(32, 32).a, 255);
    EXPECT_EQ(disc->At(1, 1).a, 0);
    EXPECT_NEAR(opaque_in_row(*disc, 32), 64, 2);
    // Row 12 is 20 pixels above the middle of a circle of radius 32, so its chord is about 50
    // pixels.
    EXPECT_NEAR(opaque_in_row(*disc, 12), 2 * std::sqrt(32.0 * 32 - 20.0 * 20), 2);

    EXPECT_FALSE(PaintSprite(SpriteShape::Panel, 64));
    EXPECT_FALSE(PaintSprite(SpriteShape::Plain, 64));
}

} // namespace
} // namespace wickspin::frontend
