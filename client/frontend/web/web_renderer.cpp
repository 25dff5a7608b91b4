/*
 * Turns the engine's draw list into drawing calls on the page's canvas. Each frame is first fitted
 * to the canvas and digested, and a frame with the digest of the one before ends there. Otherwise
 * the items go out in list order between a frame begin and a frame end, scaled and placed by the
 * letterbox. Sprites go through a cache of painted pictures or become plain rectangles, and labels
 * are fitted with the page's own text measure before they are sent.
 */
#include "client/frontend/web/web_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "client/frontend/web/page_bridge.h"

namespace wickspin::frontend {

namespace {

// Red ends in the top byte and alpha in the lowest: {18, 52, 36, 255} becomes 0x123424FF. The
// channels are widened to unsigned first, so a red of 128 or more is not shifted into the sign bit
// of an int.
std::uint32_t Packed(engine::Color colour) {
    return (std::uint32_t{colour.r} << 24) | (std::uint32_t{colour.g} << 16) | (std::uint32_t{colour.b} << 8) | colour.a;
}

} // namespace

void WebRenderer::Render(const engine::Engine& engine) {
    const int width = wickspin_canvas_width();
    const int height = wickspin_canvas_height();
    // Refitted before the digest is compared, so letterbox() follows the canvas even on a frame
    // that is kept.
    box_ = Letterbox::Fit(engine.canvas_size(), width, height);
    // The canvas's size goes in too: a resized canvas is cleared and must be drawn again.
    const auto digest = engine::DigestOf(engine.draw_list(), (std::uint64_t{static_cast<std::uint32_t>(width)} << 32) |
                                                                 static_cast<std::uint32_t>(height));
    // The digest starts at 0, which a real list could also give; the count makes sure the first
    // frame is drawn.
    if (digest == last_digest_ && drawn_ > 0) {
        ++kept_;
        return;
    }
    last_digest_ = digest;
    ++drawn_;
    Draw(engine.draw_list());
}

void WebRenderer::Draw(const std::vector<engine::DrawItem>& items) {
    const engine::Rect area = box_.CanvasArea();
    wickspin_frame_begin(Packed(settings_.bars), Packed(settings_.background), area.x, area.y, area.width, area.height);
    // With no room to draw in, the items are skipped, but the frame is still begun and ended.
    if (box_.scale > 0) {
        for (const auto& item : items) {
            switch (item.kind) {
            case engine::DrawItem::Kind::Rect: {
                const engine::Vec2 centre = box_.ToOutput(item.placement.center);
                wickspin_fill_rect(centre.x, centre.y, item.placement.size.x * box_.scale, item.placement.size.y * box_.scale,
                                   item.placement.rotation, Packed(item.color), item.corner_radius * box_.scale);
                break;
            }
            case engine::DrawItem::Kind::Sprite:
                DrawSprite(item);
                break;
            case engine::DrawItem::Kind::Text:
                DrawText(item);
                break;
            }
        }
    }
    wickspin_frame_end();
}

// The id is a reference into the map, so a new entry starts at 0, meaning not painted, and the
// assignment below stores it. When painting fails the entry stays 0, the caller falls back to a
// rectangle, and the next draw tries again.
int WebRenderer::Picture(SpriteShape shape, const std::vector<float>* sectors) {
    // A wheel is painted once for each table of sectors it is drawn with.
    int& id = shape == SpriteShape::Wheel && sectors ? wheels_[*sectors] : pictures_[shape];
    if (id == 0) {
        const std::span<const float> wedges = sectors ? std::span<const float>(*sectors) : std::span<const float>();
        const auto image = PaintSprite(shape, SpritePixels(shape), wedges);
        if (!image) return 0;
        id = next_picture_++;
        wickspin_add_picture(id, image->rgba.data(), image->width, image->height);
    }
    return id;
}

void WebRenderer::DrawSprite(const engine::DrawItem& item) {
    const SpriteShape shape = ShapeOfItem(item);
    const engine::Vec2 centre = box_.ToOutput(item.placement.center);
    const float width = item.placement.size.x * box_.scale;
    const float height = item.placement.size.y * box_.scale;
    float radius = item.corner_radius;
    // The radius is still in canvas units here, like the item's own; it is scaled once, in the
    // fill call.
    if (shape == SpriteShape::Panel && radius <= 0)
        radius = std::min(item.placement.size.x, item.placement.size.y) * kPanelCornerFraction;
    const int picture = shape == SpriteShape::Plain || shape == SpriteShape::Panel ? 0 : Picture(shape, item.sectors);
    if (picture == 0) {
        wickspin_fill_rect(centre.x, centre.y, width, height, item.placement.rotation, Packed(item.color), radius * box_.scale);
        return;
    }
    wickspin_draw_picture(picture, centre.x, centre.y, width, height, item.placement.rotation, Packed(item.color));
}

// The length goes along because a string_view need not end in a null character.
float WebRenderer::Measure::Width(std::string_view line, int pixel_size, bool bold) {
    return static_cast<float>(wickspin_text_width(line.data(), static_cast<int>(line.size()), pixel_size, bold ? 1 : 0));
}

float WebRenderer::Measure::LineHeight(int pixel_size, bool /*bold*/) { return 1.17F * static_cast<float>(pixel_size); }

void WebRenderer::DrawText(const engine::DrawItem& item) {
    const std::string& text = item.text ? *item.text : item.owned_text;
    if (text.empty() || item.color.a == 0) return;
    const engine::Vec2 centre = box_.ToOutput(item.placement.center);
    // The page takes 0 for left, 1 for centre and 2 for right.
    const int align = item.align == engine::TextAlign::Left ? 0 : item.align == engine::TextAlign::Right ? 2 : 1;
    const float width = item.placement.size.x * box_.scale;
    const float height = item.placement.size.y * box_.scale;
    // Fitted as the window fits it; drawn in the box less the inset on either side.
    const int pixel_size = static_cast<int>(std::lround(static_cast<float>(item.font_size) * box_.scale));
    const engine::FittedText& fitted = fitter_.Fit(text, width, height, pixel_size, item.bold, item.shows_end);
    // The inset follows the fitted size, not the one asked for, and a very narrow label still
    // keeps a width of 1.
    const float inner = std::max(1.0F, width - 2 * engine::TextInset(fitted.pixel_size, width));
    // Half a pixel more for the page: its own measure of a line that fits must not break it again.
    wickspin_draw_text(fitted.text.data(), static_cast<int>(fitted.text.size()), centre.x, centre.y, inner + 0.5F, height,
                       item.placement.rotation, fitted.pixel_size, item.bold ? 1 : 0, align, Packed(item.color));
}

} // namespace wickspin::frontend
