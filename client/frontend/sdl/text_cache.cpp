/*
 * Renders text with SDL_ttf into white textures and keeps them in a list ordered by last use, with
 * a hash map from a key to the list position. Get returns a kept texture or draws a new one,
 * dropping the entry at the back when the list is full. Fonts open on demand, one for each pixel
 * size and weight. Once the constructor records a font problem, Get and Width return empty results
 * and LineSkip falls back to the size itself.
 */
#include "client/frontend/sdl/text_cache.h"

#include <algorithm>
#include <system_error>

#include <SDL.h>
#include <SDL_ttf.h>

namespace wickspin::frontend {

namespace {
constexpr std::size_t kMaxOpenFonts = 48;
constexpr int kMinPixels = 4;
constexpr int kMaxPixels = 400;

int WrappedAlign(engine::TextAlign align) {
    switch (align) {
    case engine::TextAlign::Left:
        return TTF_WRAPPED_ALIGN_LEFT;
    case engine::TextAlign::Right:
        return TTF_WRAPPED_ALIGN_RIGHT;
    case engine::TextAlign::Center:
        return TTF_WRAPPED_ALIGN_CENTER;
    }
    return TTF_WRAPPED_ALIGN_CENTER;
}
} // namespace

// At least one entry is allowed, so a full list has a back element for Get to drop.
TextCache::TextCache(SDL_Renderer* renderer, const std::filesystem::path& font_folder, std::size_t max_entries)
    : renderer_(renderer), regular_path_(font_folder / "DejaVuSans.ttf"), bold_path_(font_folder / "DejaVuSans-Bold.ttf"),
      max_entries_(std::max<std::size_t>(max_entries, 1)) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(regular_path_, error)) {
        font_problem_ = "no font at " + regular_path_.string() + " (install fonts-dejavu-core); text is not drawn";
        return;
    }
    if (!std::filesystem::is_regular_file(bold_path_, error)) bold_path_ = regular_path_;
    if (TTF_Init() != 0)
        font_problem_ = std::string("the font library did not start (") + TTF_GetError() + "); text is not drawn";
}

TextCache::~TextCache() {
    for (auto& entry : entries_) SDL_DestroyTexture(entry.rendered.texture);
    CloseFonts();
    // TTF_Quit pairs only with a TTF_Init that succeeded; the fonts and textures are released
    // first.
    if (has_font()) TTF_Quit();
}

void TextCache::CloseFonts() {
    for (auto& [key, font] : fonts_) TTF_CloseFont(font);
    fonts_.clear();
}

TTF_Font* TextCache::Font(int pixel_size, bool bold) {
    const auto key = std::make_pair(pixel_size, bold);
    if (auto found = fonts_.find(key); found != fonts_.end()) return found->second;
    // Sizes follow the window's scale, so old ones pile up after resizes; start afresh past a bound.
    if (fonts_.size() >= kMaxOpenFonts) CloseFonts();
    TTF_Font* font = TTF_OpenFont((bold ? bold_path_ : regular_path_).c_str(), pixel_size);
    if (font) fonts_.emplace(key, font);
    return font;
}

int TextCache::Width(std::string_view line, int pixel_size, bool bold) {
    if (!has_font() || line.empty()) return 0;
    TTF_Font* font = Font(std::clamp(pixel_size, kMinPixels, kMaxPixels), bold);
    int width = 0;
    int height = 0;
    if (!font || TTF_SizeUTF8(font, std::string(line).c_str(), &width, &height) != 0) return 0;
    return width;
}

int TextCache::LineSkip(int pixel_size, bool bold) {
    const int size = std::clamp(pixel_size, kMinPixels, kMaxPixels);
    TTF_Font* font = has_font() ? Font(size, bold) : nullptr;
    // Without a font the clamped size is the line distance: a request for 2 gives 4.
    return font ? TTF_FontLineSkip(font) : size;
}

TextCache::Rendered TextCache::Get(const std::string& text, int pixel_size, bool bold, engine::TextAlign align, int wrap_width) {
    if (!has_font() || text.empty()) return {};
    pixel_size = std::clamp(pixel_size, kMinPixels, kMaxPixels);
    wrap_width = std::max(wrap_width, 0);
    // The text comes last, so digits or colons in it can't be taken for the other fields: size 24,
    // regular, alignment value 1, wrap 300 and "Hi" give "24r1:300:Hi".
    std::string key = std::to_string(pixel_size) + (bold ? "b" : "r") + std::to_string(static_cast<int>(align)) + ":" +
                      std::to_string(wrap_width) + ":" + text;
    if (auto found = index_.find(key); found != index_.end()) {
        // Splicing relinks the node in place, so the iterator held in the index stays valid.
        entries_.splice(entries_.begin(), entries_, found->second);
        return found->second->rendered;
    }
    TTF_Font* font = Font(pixel_size, bold);
    if (!font) return {};
    // Alignment is a setting of the shared font, so it is set again before each drawing.
    TTF_SetFontWrappedAlign(font, WrappedAlign(align));
    SDL_Surface* surface =
        TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{255, 255, 255, 255}, static_cast<Uint32>(wrap_width));
    if (!surface) return {};
    Rendered rendered{SDL_CreateTextureFromSurface(renderer_, surface), surface->w, surface->h};
    SDL_FreeSurface(surface);
    if (!rendered.texture) return {};
    SDL_SetTextureBlendMode(rendered.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(rendered.texture, SDL_ScaleModeLinear); // smooth when turned

    // Eviction waits until the new texture exists, so a failed drawing costs no entry. It destroys
    // a texture that an earlier Get returned, so callers shouldn't hold one across calls.
    if (entries_.size() >= max_entries_) {
        SDL_DestroyTexture(entries_.back().rendered.texture);
        index_.erase(entries_.back().key);
        entries_.pop_back();
    }
    entries_.push_front({key, rendered});
    index_.emplace(std::move(key), entries_.begin());
    return rendered;
}

} // namespace wickspin::frontend
