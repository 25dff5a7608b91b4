#include "testsupport/client/text_bounds_check.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "client/engine/draw_list.h"
#include "testsupport/client/screenshot_check.h"

namespace wickspin::frontend {

namespace {
// A pixel whose colour changes by more than this in some channel belongs to the text taken away.
constexpr int kInkChange = 48;

std::string PathOf(const engine::GameObject& object) {
    std::string path = object.name();
    for (const auto* up = object.parent(); up && up->parent(); up = up->parent()) path = up->name() + "/" + path;
    return path;
}

bool Changed(const RgbaImage& a, const RgbaImage& b, int x, int y) {
    const auto p = a.At(x, y);
    const auto q = b.At(x, y);
    return std::abs(p.r - q.r) > kInkChange || std::abs(p.g - q.g) > kInkChange || std::abs(p.b - q.b) > kInkChange;
}

// Whether an output pixel's centre lies inside the placed rectangle less `margin` output pixels.
bool Inside(const Letterbox& box, const engine::Placement& placement, int x, int y, float margin) {
    const engine::Vec2 point = box.ToCanvas({static_cast<float>(x) + 0.5F, static_cast<float>(y) + 0.5F});
    const float a = -placement.rotation * std::numbers::pi_v<float> / 180;
    const float dx = point.x - placement.center.x;
    const float dy = point.y - placement.center.y;
    // Turned back by the placement's rotation (counter-clockwise on a screen whose y points down).
    const float local_x = dx * std::cos(a) + dy * std::sin(a);
    const float local_y = -dx * std::sin(a) + dy * std::cos(a);
    const float inset = margin / std::max(box.scale, 1e-3F);
    return std::abs(local_x) <= placement.size.x / 2 - inset && std::abs(local_y) <= placement.size.y / 2 - inset;
}
} // namespace

std::vector<TextSpill> TextOutsideItsBox(SdlRenderer& renderer, const engine::Engine& engine, const Letterbox& box,
                                         float margin) {
    renderer.Render(engine);
    std::vector<engine::DrawItem> items;
    engine::BuildDrawList(engine, items);
    std::vector<TextSpill> spills;
    std::vector<engine::DrawItem> without;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        const std::string& text = item.text ? *item.text : item.owned_text;
        if (item.kind != engine::DrawItem::Kind::Text || text.empty() || item.color.a == 0) continue;
        // Ink can only be near its rectangle: the pictures are drawn as far again around it on
        // every side, with the text and without it.
        engine::Placement around = item.placement;
        around.size = {around.size.x * 3, around.size.y * 3};
        const PixelRect bounds = BoundsOf(box, around);
        const SdlRenderer::OutputArea area{bounds.x, bounds.y, bounds.width, bounds.height};
        const RgbaImage whole = renderer.CaptureItems(items, area);
        without.assign(items.begin(), items.end());
        without.erase(without.begin() + static_cast<std::ptrdiff_t>(i));
        const RgbaImage rest = renderer.CaptureItems(without, area);
        if (whole.empty() || rest.width != whole.width || rest.height != whole.height) continue;
        const int x0 = std::max(bounds.x, 0);
        const int y0 = std::max(bounds.y, 0);
        int outside = 0;
        for (int y = 0; y < whole.height; ++y) {
            for (int x = 0; x < whole.width; ++x) {
                if (Changed(whole, rest, x, y) && !Inside(box, item.placement, x0 + x, y0 + y, margin)) ++outside;
            }
        }
        if (outside > 0) {
            const auto* object = engine.Get(item.object);
            spills.push_back({object ? PathOf(*object) : std::string("?"), text, outside});
        }
    }
    return spills;
}

std::string Describe(const std::vector<TextSpill>& spills) {
    std::string lines;
    for (const auto& spill : spills)
        lines += spill.where + " \"" + spill.text + "\": " + std::to_string(spill.pixels_outside) + " pixels outside\n";
    return lines;
}

} // namespace wickspin::frontend
