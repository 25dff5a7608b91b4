/*
 * Measures rendered pictures so that tests can judge what is visible in them. Two functions turn
 * canvas positions into output pixels through the letterbox; the measuring functions take such a
 * rectangle, cut it to the picture and read only the pixels left. Colour checks share one
 * per-channel comparison, used for a share of near pixels and for a flood fill that counts
 * patches. Text checks look at brightness alone: pixels far from the median are ink, and the ink
 * crossings along rows and columns decide.
 */
#include "testsupport/client/screenshot_check.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace wickspin::frontend {

namespace {

// Clamps both corners rather than the size, so a part hanging off the left or top is cut away: x
// -50 with width 100 becomes x 0 with width 50. A region wholly outside ends with a zero width or
// height, which the callers have to handle.
PixelRect Clip(const RgbaImage& image, PixelRect r) {
    const int x0 = std::clamp(r.x, 0, image.width);
    const int y0 = std::clamp(r.y, 0, image.height);
    const int x1 = std::clamp(r.x + r.width, 0, image.width);
    const int y1 = std::clamp(r.y + r.height, 0, image.height);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// The weights add up to 1000, so channels of 0 to 255 give 0 to 255. The red {220, 30, 30} yields
// 86810 / 1000 = 86, so on a grey of 90 it would not count as ink.
int Brightness(engine::Color c) { return (299 * c.r + 587 * c.g + 114 * c.b) / 1000; }

} // namespace

PixelRect CanvasBox(const Letterbox& box, engine::Vec2 centre, engine::Vec2 size) {
    const engine::Vec2 top_left = box.ToOutput({centre.x - size.x / 2, centre.y - size.y / 2});
    return {static_cast<int>(std::lround(top_left.x)), static_cast<int>(std::lround(top_left.y)),
            static_cast<int>(std::lround(size.x * box.scale)), static_cast<int>(std::lround(size.y * box.scale))};
}

PixelRect BoundsOf(const Letterbox& box, const engine::Placement& placement) {
    const float a = placement.rotation * std::numbers::pi_v<float> / 180;
    // Absolute values keep the extents positive whichever quadrant the angle falls in; at 90
    // degrees a 100 by 50 box becomes 50 by 100.
    const float c = std::abs(std::cos(a));
    const float s = std::abs(std::sin(a));
    const engine::Vec2 size{placement.size.x * c + placement.size.y * s, placement.size.x * s + placement.size.y * c};
    return CanvasBox(box, placement.center, size);
}

bool IsNear(engine::Color a, engine::Color b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

double FractionNear(const RgbaImage& image, PixelRect region, engine::Color colour, int tolerance) {
    const PixelRect r = Clip(image, region);
    // Also keeps the division below from being 0 / 0.
    if (r.width == 0 || r.height == 0) return 0;
    int near = 0;
    for (int y = r.y; y < r.y + r.height; ++y) {
        for (int x = r.x; x < r.x + r.width; ++x) near += IsNear(image.At(x, y), colour, tolerance) ? 1 : 0;
    }
    return static_cast<double>(near) / (static_cast<double>(r.width) * r.height);
}

int CountBlobs(const RgbaImage& image, PixelRect region, engine::Color colour, int tolerance, int min_pixels) {
    const PixelRect r = Clip(image, region);
    // Positions in `seen` are relative to the clipped region, not to the picture.
    const auto index = [&](int x, int y) {
        return static_cast<std::size_t>(y - r.y) * static_cast<std::size_t>(r.width) + static_cast<std::size_t>(x - r.x);
    };
    std::vector<char> seen(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height), 0);
    std::vector<std::pair<int, int>> stack;
    int blobs = 0;
    for (int y = r.y; y < r.y + r.height; ++y) {
        for (int x = r.x; x < r.x + r.width; ++x) {
            if (seen[index(x, y)] || !IsNear(image.At(x, y), colour, tolerance)) continue;
            int size = 0;
            // Marked when pushed, not when popped, so a pixel reached from two neighbours is
            // stacked and counted once.
            seen[index(x, y)] = 1;
            stack.assign(1, {x, y});
            while (!stack.empty()) {
                auto [px, py] = stack.back();
                stack.pop_back();
                ++size;
                const std::pair<int, int> neighbours[] = {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}};
                for (auto [nx, ny] : neighbours) {
                    // Has to come before the lookups below, which would otherwise read outside
                    // `seen`. A patch is therefore measured only as far as it lies inside the
                    // region.
                    if (nx < r.x || ny < r.y || nx >= r.x + r.width || ny >= r.y + r.height) continue;
                    if (seen[index(nx, ny)] || !IsNear(image.At(nx, ny), colour, tolerance)) continue;
                    seen[index(nx, ny)] = 1;
                    stack.emplace_back(nx, ny);
                }
            }
            if (size >= min_pixels) ++blobs;
        }
    }
    return blobs;
}

TextContrast MeasureTextContrast(const RgbaImage& image, PixelRect region, int threshold) {
    const PixelRect r = Clip(image, region);
    TextContrast result;
    if (r.width < 2 || r.height < 2) return result;
    std::vector<int> light(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height));
    for (int y = 0; y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x)
            light[static_cast<std::size_t>(y * r.width + x)] = Brightness(image.At(r.x + x, r.y + y));
    }
    // Ink is what stands out from the region's middle brightness; smoothed glyph edges do not
    // hide a stroke, since the stroke's core still stands out.
    std::vector<int> sorted = light;
    // Works on a copy because it reorders the values, while `light` must keep pixel order for the
    // crossings.
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const int middle = sorted[sorted.size() / 2];
    std::vector<char> ink(light.size());
    for (std::size_t i = 0; i < light.size(); ++i) ink[i] = std::abs(light[i] - middle) >= threshold ? 1 : 0;
    const auto at = [&](int x, int y) { return ink[static_cast<std::size_t>(y * r.width + x)]; };
    for (int y = 0; y < r.height; ++y) {
        int in_row = 0;
        for (int x = 1; x < r.width; ++x) in_row += at(x, y) != at(x - 1, y) ? 1 : 0;
        result.transitions += in_row;
        // A stroke inside the region gives two changes, in and out; a lone edge gives one and is
        // not counted.
        result.crossed_rows += in_row >= 2 ? 1 : 0;
    }
    for (int x = 0; x < r.width; ++x) {
        int in_column = 0;
        for (int y = 1; y < r.height; ++y) in_column += at(x, y) != at(x, y - 1) ? 1 : 0;
        result.transitions += in_column;
        result.crossed_columns += in_column >= 2 ? 1 : 0;
    }
    result.ink_fraction = static_cast<double>(std::count(ink.begin(), ink.end(), 1)) / static_cast<double>(ink.size());
    return result;
}

bool LooksLikeText(const RgbaImage& image, PixelRect region, int min_crossings) {
    const TextContrast contrast = MeasureTextContrast(image, region);
    // Both directions must be crossed, so plain vertical or horizontal bars spanning the region
    // fail. A region too small to measure has an ink fraction of 0 and fails as well.
    return contrast.crossed_rows >= min_crossings && contrast.crossed_columns >= min_crossings && contrast.ink_fraction > 0.005 &&
           contrast.ink_fraction < 0.6;
}

} // namespace wickspin::frontend
