#pragma once

#include <cstddef>
#include <filesystem>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "client/engine/text.h"

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font; // as SDL_ttf declares it

namespace wickspin::frontend {

// Text drawn once into white textures and kept, the most recently used first, up to a bound. The
// renderer tints them with the text's colour and alpha.
class TextCache {
public:
    struct Rendered {
        SDL_Texture* texture = nullptr; // null when there is no font or nothing to draw
        int width = 0;
        int height = 0;
    };

    TextCache(SDL_Renderer* renderer, const std::filesystem::path& font_folder, std::size_t max_entries);
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;
    ~TextCache();

    // What is wrong with the fonts, or empty when they loaded.
    [[nodiscard]] const std::string& font_problem() const { return font_problem_; }
    [[nodiscard]] bool has_font() const { return font_problem_.empty(); }

    // `text` at `pixel_size`, broken into lines no wider than `wrap_width` pixels (0: only at
    // line breaks), each line aligned as asked.
    Rendered Get(const std::string& text, int pixel_size, bool bold, engine::TextAlign align, int wrap_width);
    // The width of one line at `pixel_size`, and the distance from one line to the next, as drawn.
    [[nodiscard]] int Width(std::string_view line, int pixel_size, bool bold);
    [[nodiscard]] int LineSkip(int pixel_size, bool bold);

    [[nodiscard]] std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::string key;
        Rendered rendered;
    };
    TTF_Font* Font(int pixel_size, bool bold);
    void CloseFonts();

    SDL_Renderer* renderer_;
    std::filesystem::path regular_path_;
    std::filesystem::path bold_path_;
    std::string font_problem_;
    std::size_t max_entries_;
    std::map<std::pair<int, bool>, TTF_Font*> fonts_;
    std::list<Entry> entries_; // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

} // namespace wickspin::frontend
