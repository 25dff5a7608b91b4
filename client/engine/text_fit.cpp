/*
 * Chooses a text size and line breaks that suit a box, using widths and heights asked of a
 * TextMeasure. Labels go from full size on one line, to a slightly smaller line, to wrapped lines
 * at falling sizes. Fields keep their size and lose characters from the front instead. TextFitter
 * puts a bounded cache before both paths, so a repeated request is answered without measuring.
 */
#include "client/engine/text_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "client/engine/text_input.h"

namespace wickspin::engine {

namespace {
// A label may shrink this far to stay on one line before it is broken into lines.
constexpr float kShrinkBeforeWrapping = 0.8F;
// Widths that differ by less than this are the same (the sums of measured floats).
constexpr float kSlack = 0.01F;

// The lines of `text` at `size`, broken at spaces so that each fits `width` where a break can make it.
std::vector<std::string> Wrap(TextMeasure& measure, std::string_view text, float width, int size, bool bold) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The bound is inclusive so that an empty text still gives one empty line, and "a\n" gives "a"
    // and an empty line after it.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view paragraph = text.substr(start, end - start);
        std::string line;
        std::size_t at = 0;
        while (at <= paragraph.size()) {
            const std::size_t space = std::min(paragraph.find(' ', at), paragraph.size());
            const std::string_view word = paragraph.substr(at, space - at);
            // Spaces at the start of a paragraph vanish, since an empty line takes the next word
            // without a space; doubled spaces between words on one line survive.
            std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
            // The first word on a line is taken whatever its width, so a line wider than `width`
            // can come back and callers must measure again.
            if (!line.empty() && measure.Width(candidate, size, bold) > width + kSlack) {
                lines.push_back(std::move(line));
                line = std::string(word);
            } else {
                line = std::move(candidate);
            }
            at = space + 1;
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += lines[i];
    }
    return joined;
}
} // namespace

float TextInset(int pixel_size, float box_width) {
    // A quarter of the size, at least 2, but capped at a tenth of the width so a narrow box keeps
    // most of its room: size 20 gives 5 in a box 120 wide and 4 in one 40 wide.
    return std::min(std::max(2.0F, 0.25F * static_cast<float>(pixel_size)), 0.1F * box_width);
}

FittedText FitText(TextMeasure& measure, std::string_view text, float width, float height, int pixel_size, bool bold) {
    pixel_size = std::max(pixel_size, kSmallestTextPixels);
    // The room depends on the size because the inset does, so it has to be worked out again for
    // each size tried.
    const auto room = [&](int size) { return std::max(1.0F, width - 2 * TextInset(size, width)); };
    const auto line_fits = [&](int size, int lines) {
        return static_cast<float>(lines) * measure.LineHeight(size, bold) <= height + kSlack;
    };
    const bool one_paragraph = text.find('\n') == std::string_view::npos;
    if (one_paragraph) {
        const float wide = measure.Width(text, pixel_size, bold);
        if (wide <= room(pixel_size) + kSlack && line_fits(pixel_size, 1)) return {pixel_size, std::string(text), 1};
        // Shrunk to fit the width: widths grow with the size, so the size that fits is near this.
        int size = static_cast<int>(std::floor(static_cast<float>(pixel_size) * room(pixel_size) / std::max(wide, 1.0F)));
        while (size >= kSmallestTextPixels && measure.Width(text, size, bold) > room(size) + kSlack) --size;
        // With characters 0.6 of the size wide, "New account" at 20 is 132 wide against a room of
        // 110, so the estimate is 16; there it takes 105.6 of 112, and 16 is just the four fifths
        // allowed.
        if (static_cast<float>(size) >= std::ceil(kShrinkBeforeWrapping * static_cast<float>(pixel_size)) && line_fits(size, 1))
            return {size, std::string(text), 1};
    }
    for (int size = pixel_size; size >= kSmallestTextPixels; --size) {
        const auto lines = Wrap(measure, text, room(size), size, bold);
        const bool all_fit = std::all_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return measure.Width(line, size, bold) <= room(size) + kSlack;
        });
        if (all_fit && line_fits(size, static_cast<int>(lines.size())))
            return {size, Joined(lines), static_cast<int>(lines.size())};
    }
    // Nothing fitted even at the smallest size, so this result may run past the box in either
    // direction.
    const auto lines = Wrap(measure, text, room(kSmallestTextPixels), kSmallestTextPixels, bold);
    return {kSmallestTextPixels, Joined(lines), static_cast<int>(lines.size())};
}

FittedText FitTextEnd(TextMeasure& measure, std::string_view text, float width, int pixel_size, bool bold) {
    const float room = std::max(1.0F, width - 2 * TextInset(pixel_size, width));
    std::size_t start = 0;
    // Whole code points go from the front until the rest fits. At 12 a character and a room of
    // 120, 19 characters lose 9; if not even the last one fits, the result is empty.
    while (start < text.size() && measure.Width(text.substr(start), pixel_size, bold) > room + kSlack) {
        ++start;
        while (start < text.size() && IsUtf8Continuation(text[start])) ++start;
    }
    return {pixel_size, std::string(text.substr(start)), 1};
}

const FittedText& TextFitter::Fit(std::string_view text, float width, float height, int pixel_size, bool bold, bool keep_end) {
    // Box sizes are keyed in rounded quarter pixels, so widths 120 and 120.1 share one fit. The
    // text comes last, where its own colons cannot be mistaken for separators.
    std::string key = std::to_string(pixel_size) + (bold ? "b" : "r") + (keep_end ? "e" : "w") + ":" +
                      std::to_string(std::lround(width * 4)) + "x" + std::to_string(std::lround(height * 4)) + ":";
    key.append(text);
    if (const auto found = fits_.find(key); found != fits_.end()) return found->second;
    if (fits_.size() >= max_entries_) {
        // The map entry goes first because its key is read from the front of the list. A hit does
        // not move a key, so age counts from insertion.
        fits_.erase(order_.front());
        order_.pop_front();
    }
    order_.push_back(key);
    const FittedText fitted =
        keep_end ? FitTextEnd(measure_, text, width, pixel_size, bold) : FitText(measure_, text, width, height, pixel_size, bold);
    // The reference stays good until a later call drops this entry, even if the map rehashes.
    return fits_.emplace(std::move(key), fitted).first->second;
}

} // namespace wickspin::engine
