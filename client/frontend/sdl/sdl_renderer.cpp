/*
 * Paints an engine's draw list into the window and reads pictures back from it. Render digests the
 * list together with the output size and skips the frame when nothing differs; otherwise Draw
 * fills bars and background and paints the items one by one. Captures go through the same Draw,
 * then mark the renderer invalidated so that the next Render paints again. Shape textures are made
 * on first use and kept until the destructor, which needs the window's SDL renderer to be still
 * alive.
 */
#include "client/frontend/sdl/sdl_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include <SDL.h>

#include "client/frontend/sdl/png_file.h"
#include "client/frontend/sdl/sdl_window.h"
#include "client/frontend/sdl/shape_painter.h"

namespace wickspin::frontend {

namespace {

// The surface only borrows the image's pixels, so `image` must live until the texture has been
// made from it. The cast is there because SDL takes a non-const pointer. A row is width * 4 bytes,
// so 100 pixels take 400. Returns null if either step fails; the caller owns the texture.
SDL_Texture* TextureFromImage(SDL_Renderer* renderer, const RgbaImage& image) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(image.rgba.data()), image.width,
                                                              image.height, 32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return nullptr;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
    SDL_FreeSurface(surface);
    if (texture) {
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        // Scaled and turned every frame: smooth, not blocky.
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    }
    return texture;
}

} // namespace

// `settings` is moved into settings_ first, so text_ has to read its folder and size from
// settings_. That relies on settings_ being declared before text_.
SdlRenderer::SdlRenderer(SdlWindow& window, engine::Log& log, RendererSettings settings)
    : window_(window), log_(log), settings_(std::move(settings)),
      text_(window.sdl_renderer(), settings_.font_folder, settings_.text_cache_entries) {
    if (!text_.has_font()) log_.Error(text_.font_problem());
}

SdlRenderer::~SdlRenderer() {
    for (SDL_Texture* texture : sprites_) SDL_DestroyTexture(texture);
    for (const auto& [sectors, texture] : wheels_) SDL_DestroyTexture(texture);
}

void SdlRenderer::Render(const engine::Engine& engine) {
    // Noted even when the frame is then kept, so captures follow the engine rendered last. The
    // pointer owns nothing.
    last_engine_ = &engine;
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(window_.sdl_renderer(), &width, &height);
    // The output size goes in as one number, width in the upper 32 bits and height in the lower:
    // 1280 by 720 gives 0x500000002D0. The same list at another size therefore counts as a new
    // frame.
    const auto digest = engine::DigestOf(engine.draw_list(), (std::uint64_t{static_cast<std::uint32_t>(width)} << 32) |
                                                                 static_cast<std::uint32_t>(height));
    // invalidated_ starts out true, so the first frame is drawn whatever its digest.
    presented_last_ = invalidated_ || digest != last_digest_;
    if (!presented_last_) {
        ++kept_;
        return;
    }
    invalidated_ = false;
    last_digest_ = digest;
    ++drawn_;
    Draw(engine.draw_list(), engine.canvas_size());
    SDL_RenderPresent(window_.sdl_renderer());
}

RgbaImage SdlRenderer::CaptureFrame() {
    if (!last_engine_) return {};
    // A fresh list: the engine's own may point at objects destroyed after it was drawn.
    engine::BuildDrawList(*last_engine_, capture_items_);
    return CaptureItems(capture_items_);
}

// Draws and reads in output pixels. `area` is cut to the output, so the picture can be smaller
// than asked: x = -10 with width 50 reads 40 columns from x = 0. An area wholly outside gives an
// empty picture.
RgbaImage SdlRenderer::CaptureItems(const std::vector<engine::DrawItem>& items, std::optional<OutputArea> area) {
    if (!last_engine_) return {};
    Draw(items, last_engine_->canvas_size(), area);
    SDL_Renderer* renderer = window_.sdl_renderer();
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    SDL_Rect read{0, 0, width, height};
    if (area) {
        SDL_Rect asked{area->x, area->y, area->width, area->height};
        SDL_Rect whole{0, 0, width, height};
        if (!SDL_IntersectRect(&asked, &whole, &read)) return {};
    }
    RgbaImage image(read.w, read.h);
    // Read before presenting, because SDL leaves the back buffer undefined after a present.
    if (image.empty() || SDL_RenderReadPixels(renderer, &read, SDL_PIXELFORMAT_RGBA32, image.rgba.data(), read.w * 4) != 0) {
        log_.Error(std::string("cannot read the frame back (") + SDL_GetError() + ")");
        return {};
    }
    SDL_RenderPresent(renderer);
    // What shows now is the capture's list: the next frame is drawn afresh.
    invalidated_ = true;
    return image;
}

bool SdlRenderer::SaveScreenshot(const std::filesystem::path& path) {
    const RgbaImage image = CaptureFrame();
    if (image.empty() || !SavePng(image, path)) {
        log_.Error("cannot save a screenshot to " + path.string());
        return false;
    }
    log_.Info("screenshot saved to " + path.string());
    return true;
}

// Items are painted in list order, later ones over earlier ones. `only` narrows the clip rectangle
// and nothing else: the layout stays that of the whole output, so a part matches the same part of
// a full frame.
void SdlRenderer::Draw(const std::vector<engine::DrawItem>& items, engine::Vec2 canvas, std::optional<OutputArea> only) {
    SDL_Renderer* renderer = window_.sdl_renderer();
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    const Letterbox box = Letterbox::Fit(canvas, width, height);

    SDL_RenderSetClipRect(renderer, nullptr);
    SDL_SetRenderDrawColor(renderer, settings_.bars.r, settings_.bars.g, settings_.bars.b, 255);
    SDL_RenderClear(renderer);
    // With no scale there is nowhere to put the canvas, and the output keeps just the colour of
    // the bars.
    if (box.scale <= 0) return;
    const engine::Rect area = box.CanvasArea();
    // Rounded to the nearest pixel rather than cut off: an edge at 133.6 goes to 134, not 133.
    SDL_Rect clip{static_cast<int>(std::lround(area.x)), static_cast<int>(std::lround(area.y)),
                  static_cast<int>(std::lround(area.width)), static_cast<int>(std::lround(area.height))};
    if (only) {
        const SDL_Rect asked{only->x, only->y, only->width, only->height};
        SDL_Rect both{};
        if (!SDL_IntersectRect(&clip, &asked, &both)) return;
        clip = both;
    }
    // Nothing spills onto the bars.
    SDL_RenderSetClipRect(renderer, &clip);
    SDL_SetRenderDrawColor(renderer, settings_.background.r, settings_.background.g, settings_.background.b, 255);
    SDL_RenderFillRect(renderer, &clip);

    for (const auto& item : items) {
        switch (item.kind) {
        case engine::DrawItem::Kind::Rect:
            FillRoundedRect(renderer, box, item.placement, item.color, item.corner_radius);
            break;
        case engine::DrawItem::Kind::Sprite:
            DrawSprite(item, box);
            break;
        case engine::DrawItem::Kind::Text:
            DrawText(item, box);
            break;
        }
    }
    // The clip rectangle is state of the shared SDL renderer and would otherwise hold for whatever
    // is drawn next.
    SDL_RenderSetClipRect(renderer, nullptr);
}

// `texture` refers to the slot itself, so assigning it fills the cache. Wheels are found by the
// values in their table, so equal tables share one texture. If painting fails the slot stays null
// and the next call tries again. Other shapes, and a wheel without sectors, index sprites_, so
// their value must stay below its size of 5.
SDL_Texture* SdlRenderer::SpriteTexture(SpriteShape shape, const std::vector<float>* sectors) {
    // A wheel is painted once for each table of sectors it is drawn with.
    SDL_Texture*& texture =
        shape == SpriteShape::Wheel && sectors ? wheels_[*sectors] : sprites_[static_cast<std::size_t>(shape)];
    if (!texture) {
        const std::span<const float> wedges = sectors ? std::span<const float>(*sectors) : std::span<const float>();
        if (auto image = PaintSprite(shape, SpritePixels(shape), wedges)) {
            texture = TextureFromImage(window_.sdl_renderer(), *image);
        }
    }
    return texture;
}

void SdlRenderer::DrawSprite(const engine::DrawItem& item, const Letterbox& box) {
    const SpriteShape shape = ShapeOfItem(item);
    if (shape == SpriteShape::Panel) {
        const float shorter = std::min(item.placement.size.x, item.placement.size.y);
        // Without a radius of its own a panel takes a fraction of its shorter side, so a 200 by 80
        // panel goes by the 80.
        const float radius = item.corner_radius > 0 ? item.corner_radius : shorter * kPanelCornerFraction;
        FillRoundedRect(window_.sdl_renderer(), box, item.placement, item.color, radius);
        return;
    }
    SDL_Texture* texture = shape == SpriteShape::Plain ? nullptr : SpriteTexture(shape, item.sectors);
    // Plain items come here by design, and so does a shape whose texture could not be made: it
    // shows as a filled box instead of vanishing.
    if (!texture) {
        FillRoundedRect(window_.sdl_renderer(), box, item.placement, item.color, item.corner_radius);
        return;
    }
    const engine::Vec2 centre = box.ToOutput(item.placement.center);
    const float w = item.placement.size.x * box.scale;
    const float h = item.placement.size.y * box.scale;
    // The corner is the centre less half the scaled size: a 100 by 40 item at scale 1.5, centred
    // on (400, 300) in the output, is 150 by 60 and starts at (325, 270).
    DrawTurnedTexture(window_.sdl_renderer(), texture, {centre.x - w / 2, centre.y - h / 2, w, h}, centre,
                      item.placement.rotation, item.color);
}

void SdlRenderer::DrawText(const engine::DrawItem& item, const Letterbox& box) {
    const std::string& text = item.text ? *item.text : item.owned_text;
    if (text.empty() || item.color.a == 0) return;
    const float rect_w = item.placement.size.x * box.scale;
    const float rect_h = item.placement.size.y * box.scale;
    // Letters are made at their size on screen, not stretched afterwards: size 30 at scale 1.5
    // asks for 45 pixels.
    const int pixel_size = static_cast<int>(std::lround(static_cast<float>(item.font_size) * box.scale));
    // Fitted to its rectangle at its size on screen: shrunk a little, then broken into lines.
    const engine::FittedText& fitted = fitter_.Fit(text, rect_w, rect_h, pixel_size, item.bold, item.shows_end);
    // The colour is no part of this request; it is applied when the texture is drawn, so a label
    // that changes colour can use the same rendering.
    const TextCache::Rendered rendered = text_.Get(fitted.text, fitted.pixel_size, item.bold, item.align, 0);
    if (!rendered.texture) return;

    // Laid out in the rectangle's own frame, inset from its sides, then turned about its centre.
    const engine::Vec2 centre = box.ToOutput(item.placement.center);
    const auto tw = static_cast<float>(rendered.width);
    const auto th = static_cast<float>(rendered.height);
    const float inset = engine::TextInset(fitted.pixel_size, rect_w);
    // With a rectangle 200 wide centred on 500, text 120 wide and an inset of 6, x is 440 when
    // centred, 406 at the left and 474 at the right.
    float x = centre.x - tw / 2;
    if (item.align == engine::TextAlign::Left) x = centre.x - rect_w / 2 + inset;
    if (item.align == engine::TextAlign::Right) x = centre.x + rect_w / 2 - inset - tw;
    const float y = centre.y - th / 2;
    // Turned about the rectangle's centre, not the text's own, so aligned text swings round with
    // its box.
    DrawTurnedTexture(window_.sdl_renderer(), rendered.texture, {x, y, tw, th}, centre, item.placement.rotation, item.color);
}

} // namespace wickspin::frontend
