#include "client/frontend/web/web_renderer.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "client/frontend/web/page_bridge.h"

namespace wickspin::frontend {

namespace {

std::uint32_t Packed(engine::Color colour) {
    return (std::uint32_t{colour.r} << 24) | (std::uint32_t{colour.g} << 16) | (std::uint32_t{colour.b} << 8) | colour.a;
}

// Painted once at these sizes and scaled when drawn, as in the window.
int PicturePixels(SpriteShape shape) {
    switch (shape) {
    case SpriteShape::Wheel:
        return 512;
    case SpriteShape::Pointer:
        return 128;
    case SpriteShape::Disc:
        return 256;
    case SpriteShape::Panel:
    case SpriteShape::Plain:
        return 0;
    }
    return 0;
}

// FNV-1a over what a frame shows: two frames with the same digest look the same.
class Digest {
public:
    void Add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) value_ = (value_ ^ bytes[i]) * 1099511628211ULL;
    }
    template <class Plain> void Add(const Plain& value) { Add(&value, sizeof value); }
    void Add(const std::string& text) {
        Add(text.size());
        Add(text.data(), text.size());
    }
    [[nodiscard]] std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 14695981039346656037ULL;
};

std::uint64_t DigestOf(const std::vector<engine::DrawItem>& items, int width, int height) {
    Digest digest;
    digest.Add(width);
    digest.Add(height);
    for (const auto& item : items) {
        digest.Add(item.kind);
        digest.Add(item.placement.center.x);
        digest.Add(item.placement.center.y);
        digest.Add(item.placement.size.x);
        digest.Add(item.placement.size.y);
        digest.Add(item.placement.rotation);
        digest.Add(Packed(item.color));
        digest.Add(item.corner_radius);
        digest.Add(item.sprite ? *item.sprite : std::string());
        digest.Add(item.sectors);
        digest.Add(item.text ? *item.text : item.owned_text);
        digest.Add(item.font_size);
        digest.Add(item.align);
        digest.Add(item.bold);
    }
    return digest.value();
}

} // namespace

void WebRenderer::Render(const engine::Engine& engine) {
    const int width = wickspin_canvas_width();
    const int height = wickspin_canvas_height();
    box_ = Letterbox::Fit(engine.canvas_size(), width, height);
    const auto digest = DigestOf(engine.draw_list(), width, height);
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

int WebRenderer::Picture(SpriteShape shape, const std::vector<float>* sectors) {
    // A wheel is painted once for each table of sectors it is drawn with.
    int& id = shape == SpriteShape::Wheel && sectors ? wheels_[*sectors] : pictures_[shape];
    if (id == 0) {
        const std::span<const float> wedges = sectors ? std::span<const float>(*sectors) : std::span<const float>();
        const auto image = PaintSprite(shape, PicturePixels(shape), wedges);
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
    if (shape == SpriteShape::Panel && radius <= 0)
        radius = std::min(item.placement.size.x, item.placement.size.y) * kPanelCornerFraction;
    const int picture = shape == SpriteShape::Plain || shape == SpriteShape::Panel ? 0 : Picture(shape, item.sectors);
    if (picture == 0) {
        wickspin_fill_rect(centre.x, centre.y, width, height, item.placement.rotation, Packed(item.color), radius * box_.scale);
        return;
    }
    wickspin_draw_picture(picture, centre.x, centre.y, width, height, item.placement.rotation, Packed(item.color));
}

void WebRenderer::DrawText(const engine::DrawItem& item) {
    const std::string& text = item.text ? *item.text : item.owned_text;
    if (text.empty() || item.color.a == 0) return;
    const engine::Vec2 centre = box_.ToOutput(item.placement.center);
    const int align = item.align == engine::TextAlign::Left ? 0 : item.align == engine::TextAlign::Right ? 2 : 1;
    wickspin_draw_text(text.data(), static_cast<int>(text.size()), centre.x, centre.y, item.placement.size.x * box_.scale,
                       item.placement.size.y * box_.scale, item.placement.rotation,
                       static_cast<double>(item.font_size) * box_.scale, item.bold ? 1 : 0, align, Packed(item.color));
}

} // namespace wickspin::frontend
