/*
 * Checks the picture measurements against small images painted by hand, where each expected number
 * can be worked out from the rectangles drawn. A grey picture is filled first, shapes are set over
 * it, and the colour, patch and text functions are asked about chosen regions. Further tests cover
 * the mapping from canvas to output pixels and the saving and loading of PNG files.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "client/frontend/sdl/png_file.h"
#include "testsupport/client/screenshot_check.h"

namespace wickspin::frontend {
namespace {

constexpr engine::Color kGrey{90, 90, 90, 255};
constexpr engine::Color kRed{220, 30, 30, 255};
constexpr engine::Color kWhite{255, 255, 255, 255};

RgbaImage Filled(int w, int h, engine::Color colour) {
    RgbaImage image(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) image.Set(x, y, colour);
    }
    return image;
}

// The rectangle is used unclipped, so callers pass one that lies inside the picture.
void FillRect(RgbaImage& image, PixelRect r, engine::Color colour) {
    for (int y = r.y; y < r.y + r.height; ++y) {
        for (int x = r.x; x < r.x + r.width; ++x) image.Set(x, y, colour);
    }
}

// Crude letters: an "E" and an "H" of 2-pixel strokes, like rendered glyphs at a small size.
void DrawLetters(RgbaImage& image, int x, int y) {
    // The strokes together span 20 by 12 pixels from (x, y), with a gap of 4 columns between the
    // letters.
    FillRect(image, {x, y, 2, 12}, kWhite);
    FillRect(image, {x, y, 8, 2}, kWhite);
    FillRect(image, {x, y + 5, 6, 2}, kWhite);
    FillRect(image, {x, y + 10, 8, 2}, kWhite);
    FillRect(image, {x + 12, y, 2, 12}, kWhite);
    FillRect(image, {x + 18, y, 2, 12}, kWhite);
    FillRect(image, {x + 12, y + 5, 8, 2}, kWhite);
}

TEST(ScreenshotCheck, fraction_near_counts_only_the_region_and_clips_it_to_the_picture) {
    RgbaImage image = Filled(100, 50, kGrey);
    FillRect(image, {0, 0, 50, 50}, kRed);
    EXPECT_DOUBLE_EQ(FractionNear(image, {0, 0, 100, 50}, kRed), 0.5);
    // Columns 40 to 59 are read, of which 40 to 49 are red: 10 of 20.
    EXPECT_DOUBLE_EQ(FractionNear(image, {40, 0, 20, 50}, kRed), 0.5);
    // Clipping leaves columns 0 to 49, and the share is taken of those alone, not of the 100 asked
    // for.
    EXPECT_DOUBLE_EQ(FractionNear(image, {-50, 0, 100, 50}, kRed), 1.0);
    EXPECT_DOUBLE_EQ(FractionNear(image, {200, 200, 10, 10}, kRed), 0.0);
    // Tolerance is per channel.
    EXPECT_DOUBLE_EQ(FractionNear(image, {0, 0, 50, 50}, {240, 30, 30, 255}, 19), 0.0);
    // Red differs by 240 - 220 = 20 and the other channels by 0, so 20 is the smallest tolerance
    // that matches.
    EXPECT_DOUBLE_EQ(FractionNear(image, {0, 0, 50, 50}, {240, 30, 30, 255}, 20), 1.0);
}

TEST(ScreenshotCheck, blobs_are_separate_patches_above_a_size) {
    RgbaImage image = Filled(100, 100, kGrey);
    FillRect(image, {10, 10, 10, 10}, kRed);
    FillRect(image, {30, 10, 10, 10}, kRed);
    FillRect(image, {20, 30, 20, 2}, kRed);  // 40 pixels
    FillRect(image, {60, 60, 1, 1}, kRed);   // a speck
    FillRect(image, {70, 70, 10, 10}, kRed); // joined to the next by an edge
    FillRect(image, {80, 70, 10, 10}, kRed);
    // Two squares, the bar and the joined pair of 200 pixels make four; the speck falls under the
    // minimum of 30.
    EXPECT_EQ(CountBlobs(image, {0, 0, 100, 100}, kRed, 10, 30), 4);
    EXPECT_EQ(CountBlobs(image, {0, 0, 100, 100}, kRed, 10, 1), 5);
    // The region ends at column and row 49, which leaves out the speck and the joined pair.
    EXPECT_EQ(CountBlobs(image, {0, 0, 50, 50}, kRed, 10, 30), 3);
    // Diagonal neighbours do not join.
    RgbaImage diagonal = Filled(4, 4, kGrey);
    diagonal.Set(0, 0, kRed);
    diagonal.Set(1, 1, kRed);
    EXPECT_EQ(CountBlobs(diagonal, {0, 0, 4, 4}, kRed, 10, 1), 2);
}

TEST(ScreenshotCheck, letters_look_like_text_while_flat_colour_and_a_single_edge_do_not) {
    RgbaImage image = Filled(200, 40, kGrey);
    DrawLetters(image, 10, 10);
    FillRect(image, {100, 0, 100, 40}, kWhite); // a wide light field beside a dark one
    // The letters cover 112 of the 600 pixels, about 19 percent, and cross 12 rows and 16 columns.
    EXPECT_TRUE(LooksLikeText(image, {5, 5, 30, 20}));
    EXPECT_FALSE(LooksLikeText(image, {40, 5, 40, 30}));  // flat grey
    // Half grey, half white: each row changes once and no column changes, so nothing counts as
    // crossed although half the region is ink.
    EXPECT_FALSE(LooksLikeText(image, {80, 5, 40, 30}));  // one straight edge
    EXPECT_FALSE(LooksLikeText(image, {120, 5, 40, 30})); // flat white
    // Low contrast strokes are not text a person could read.
    RgbaImage faint = Filled(40, 30, kGrey);
    for (int y = 10; y < 22; ++y) {
        for (int x = 10; x < 30; x += 4) faint.Set(x, y, {120, 120, 120, 255});
    }
    // The strokes are only 120 - 90 = 30 brighter than the median, below the default threshold of
    // 80, so no pixel is ink.
    EXPECT_FALSE(LooksLikeText(faint, {0, 0, 40, 30}));
}

TEST(ScreenshotCheck, canvas_boxes_follow_the_letterbox) {
    // The canvas is scaled by 0.5 to 640 by 360, leaving bars of 180 pixels above and below. The
    // box's top is then 335 * 0.5 + 180 = 347.5, rounded to 348.
    const Letterbox box = Letterbox::Fit({1280, 720}, 640, 720);
    const PixelRect r = CanvasBox(box, {640, 360}, {100, 50});
    EXPECT_EQ(r.x, 295);
    EXPECT_EQ(r.y, 348);
    EXPECT_EQ(r.width, 50);
    EXPECT_EQ(r.height, 25);
    // A turned rectangle is covered by its turned corners' bounds.
    const PixelRect turned = BoundsOf(box, {{640, 360}, {100, 50}, 90});
    EXPECT_EQ(turned.width, 25);
    EXPECT_EQ(turned.height, 50);
    // Each side is 100 * (cos 45 + sin 45) = 141.4 on the canvas, 70.7 in the output.
    const PixelRect diagonal = BoundsOf(box, {{640, 360}, {100, 100}, 45});
    EXPECT_NEAR(diagonal.width, 71, 1);
}

TEST(ScreenshotCheck, a_picture_survives_a_png_round_trip) {
    RgbaImage image = Filled(33, 17, kGrey);
    DrawLetters(image, 2, 2);
    // Four different values in the last pixel would reveal swapped channels, a lost alpha or a
    // cut-off final row.
    image.Set(32, 16, {1, 2, 3, 4});
    const auto path =
        std::filesystem::path(::testing::TempDir()) / ("wickspin_round_trip_" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(SavePng(image, path));
    const auto loaded = LoadPng(path);
    // Removed before the assertions, so a failed load does not leave the file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->width, 33);
    EXPECT_EQ(loaded->height, 17);
    EXPECT_EQ(loaded->rgba, image.rgba);
    EXPECT_FALSE(LoadPng(std::filesystem::path(::testing::TempDir()) / "no_such_picture.png"));
}

} // namespace
} // namespace wickspin::frontend
