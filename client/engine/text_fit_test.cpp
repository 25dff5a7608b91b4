// Text fitted to its box: shrunk a little to stay on one line, then broken into lines.
#include <gtest/gtest.h>

#include "client/engine/text_fit.h"

namespace wickspin::engine {
namespace {

// Every character is 0.6 of the size wide (a bold one 0.7), a line 1.2 of the size high.
struct EvenMeasure final : TextMeasure {
    int calls = 0;
    float Width(std::string_view line, int pixel_size, bool bold) override {
        ++calls;
        return static_cast<float>(line.size()) * static_cast<float>(pixel_size) * (bold ? 0.7F : 0.6F);
    }
    float LineHeight(int pixel_size, bool /*bold*/) override { return 1.2F * static_cast<float>(pixel_size); }
};

TEST(TextFit, a_text_that_fits_stays_as_it_is_one_a_little_too_wide_shrinks_one_far_too_wide_wraps) {
    EvenMeasure measure;
    const struct {
        const char* what;
        const char* text;
        float width, height;
        int size;
        FittedText fitted;
    } cases[] = {
        // 8 characters of 12 px at 20: 96 px in 200 less the insets.
        {"fits", "New game", 200, 40, 20, {20, "New game", 1}},
        // 11 characters at 20: 132 px in 120 less 2 x 5: shrunk to 16 px.
        {"a little too wide", "New account", 120, 40, 20, {16, "New account", 1}},
        // 63 characters of 14.4 px: far too wide for one line of 440 less 2 x 6, high enough for three.
        {"wrapped",
         "Player Connected !..Wait for opponent player to start the match",
         440,
         100,
         24,
         {24, "Player Connected !..Wait for\nopponent player to start the\nmatch", 3}},
        // Too low for three lines at 24: wrapped at the largest size whose lines fit, two at 20.
        {"wrapped and shrunk",
         "Player Connected !..Wait for opponent player to start the match",
         440,
         50,
         24,
         {20, "Player Connected !..Wait for\nopponent player to start the match", 2}},
        {"its own breaks kept", "one\ntwo", 400, 100, 20, {20, "one\ntwo", 2}},
        // A word that fits no box is left whole at the smallest size.
        {"a word wider than anything", "Supercalifragilistic", 40, 40, 20, {kSmallestTextPixels, "Supercalifragilistic", 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto fitted = FitText(measure, c.text, c.width, c.height, c.size, false);
        EXPECT_EQ(fitted.pixel_size, c.fitted.pixel_size);
        EXPECT_EQ(fitted.text, c.fitted.text);
        EXPECT_EQ(fitted.lines, c.fitted.lines);
        if (fitted.pixel_size > kSmallestTextPixels) {
            EXPECT_LE(static_cast<float>(fitted.lines) * measure.LineHeight(fitted.pixel_size, false), c.height);
        }
    }
}

TEST(TextFit, a_field_shows_the_end_of_what_was_typed) {
    EvenMeasure measure;
    // 20 px: 12 px a character; 130 wide less 2 x 5 holds 10.
    EXPECT_EQ(FitTextEnd(measure, "short", 130, 20, false).text, "short");
    EXPECT_EQ(FitTextEnd(measure, "someone@example.com", 130, 20, false).text, "xample.com");
    // A character of several bytes is never cut in two.
    EXPECT_EQ(FitTextEnd(measure, "\xC3\xA9\xC3\xA9\xC3\xA9", 40, 20, false).text, "\xC3\xA9");
}

TEST(TextFit, the_fitter_measures_a_label_once) {
    EvenMeasure measure;
    TextFitter fitter(measure, 2);
    const auto first = fitter.Fit("New account", 120, 40, 20, false, false).pixel_size;
    const int calls = measure.calls;
    EXPECT_EQ(fitter.Fit("New account", 120, 40, 20, false, false).pixel_size, first);
    EXPECT_EQ(measure.calls, calls);
    fitter.Fit("a", 120, 40, 20, false, false);
    fitter.Fit("b", 120, 40, 20, false, false);
    EXPECT_EQ(fitter.size(), 2U) << "bounded, the oldest dropped";
}

} // namespace
} // namespace wickspin::engine
