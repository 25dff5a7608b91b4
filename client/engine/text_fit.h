#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace wickspin::engine {

// How a front-end measures text as it draws it, in its output pixels.
class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    // The width of one line (no line break in it) at `pixel_size`.
    [[nodiscard]] virtual float Width(std::string_view line, int pixel_size, bool bold) = 0;
    // How far one line's baseline is from the next.
    [[nodiscard]] virtual float LineHeight(int pixel_size, bool bold) = 0;
};

// Text laid out to fit its box: the size to draw it at, and its lines joined by '\n'.
struct FittedText {
    int pixel_size = 0;
    std::string text;
    int lines = 1;
};

// Nothing is drawn smaller than this, whatever the box.
inline constexpr int kSmallestTextPixels = 8;

// The room kept free between text and the left and right edges of its box.
[[nodiscard]] float TextInset(int pixel_size, float box_width);

// A label's text in a box of `width` by `height` output pixels, less the inset on either side: at
// `pixel_size` on one line when it fits there; else shrunk to fit on one line, down to four fifths
// of the size; else broken into lines at spaces (and at the breaks it has) at the largest size whose
// lines all fit the box, down to kSmallestTextPixels, where a word wider than the box stays as it is.
[[nodiscard]] FittedText FitText(TextMeasure& measure, std::string_view text, float width, float height, int pixel_size,
                                 bool bold);

// A field's text, one line whose end shows: as much of its end as fits the box at `pixel_size`.
[[nodiscard]] FittedText FitTextEnd(TextMeasure& measure, std::string_view text, float width, int pixel_size, bool bold);

// The fits of the labels drawn frame after frame, kept (a bounded number, the oldest dropped first).
class TextFitter {
public:
    explicit TextFitter(TextMeasure& measure, std::size_t max_entries = 1024) : measure_(measure), max_entries_(max_entries) {}
    const FittedText& Fit(std::string_view text, float width, float height, int pixel_size, bool bold, bool keep_end);
    [[nodiscard]] std::size_t size() const { return fits_.size(); }

private:
    TextMeasure& measure_;
    std::size_t max_entries_;
    std::list<std::string> order_; // oldest first
    std::unordered_map<std::string, FittedText> fits_;
};

} // namespace wickspin::engine
