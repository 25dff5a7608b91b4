#pragma once

#include "client/engine/draw_list.h"
#include "client/engine/geometry.h"
#include "client/frontend/sdl/letterbox.h"
#include "client/frontend/sdl/rgba_image.h"

namespace wickspin::frontend {

// Checks of a rendered picture for what a person would see: colours in an area, separate shapes of
// a colour, and text.

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The output pixels of a canvas box of `size` centred on `centre` (clipped to the picture later).
[[nodiscard]] PixelRect CanvasBox(const Letterbox& box, engine::Vec2 centre, engine::Vec2 size);

// The output pixels covering a placed (possibly turned) rectangle: where an object of the tree is
// drawn, from engine::PlacementOf.
[[nodiscard]] PixelRect BoundsOf(const Letterbox& box, const engine::Placement& placement);

// Whether two colours differ by at most `tolerance` in each of red, green and blue.
[[nodiscard]] bool IsNear(engine::Color a, engine::Color b, int tolerance);

// Share of the pixels of `region` (clipped to the picture) near `colour`; 0 for an empty region.
[[nodiscard]] double FractionNear(const RgbaImage& image, PixelRect region, engine::Color colour, int tolerance = 24);

// Separate (4-connected) patches of pixels near `colour` inside `region`, counting only patches of
// at least `min_pixels`.
[[nodiscard]] int CountBlobs(const RgbaImage& image, PixelRect region, engine::Color colour, int tolerance, int min_pixels);

// Ink: pixels at least `threshold` brighter or darker than the region's median brightness.
struct TextContrast {
    int transitions = 0;     // neighbouring pixels of which one is ink and the other not
    int crossed_rows = 0;    // rows that go in and out of ink (two or more transitions)
    int crossed_columns = 0; // columns that do
    double ink_fraction = 0; // share of the region that is ink
};
[[nodiscard]] TextContrast MeasureTextContrast(const RgbaImage& image, PixelRect region, int threshold = 80);

// Whether a region holds text-like marks: sharp light-dark strokes crossing several rows and
// several columns, covering some but not most of it. Flat colour or a single edge is not text.
[[nodiscard]] bool LooksLikeText(const RgbaImage& image, PixelRect region, int min_crossings = 3);

} // namespace wickspin::frontend
