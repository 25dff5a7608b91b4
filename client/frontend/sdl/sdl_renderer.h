#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "client/engine/draw_list.h"
#include "client/engine/engine.h"
#include "client/engine/log.h"
#include "client/engine/text_fit.h"
#include "client/frontend/sdl/letterbox.h"
#include "client/frontend/sdl/rgba_image.h"
#include "client/frontend/sdl/sprite_art.h"
#include "client/frontend/sdl/text_cache.h"

struct SDL_Texture;

namespace wickspin::frontend {

class SdlWindow;

struct RendererSettings {
    std::filesystem::path font_folder = "/usr/share/fonts/truetype/dejavu";
    engine::Color bars{0, 0, 0, 255};          // the window outside the canvas
    engine::Color background{18, 52, 36, 255}; // the canvas under everything drawn
    std::size_t text_cache_entries = 512;
};

// Draws an engine's draw list into the window: the canvas scaled uniformly to fit, centred, laid
// out afresh whenever the window's size changes. A frame whose list and output size are those of
// the frame before is neither drawn nor presented again, so a still screen costs next to nothing.
class SdlRenderer final : public engine::Renderer {
public:
    // A missing font is written to `log` once; text is then left out.
    SdlRenderer(SdlWindow& window, engine::Log& log, RendererSettings settings = {});
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;
    ~SdlRenderer() override;

    void Render(const engine::Engine& engine) override;
    // The window lost what it showed (exposed, resized): the next frame is drawn whatever it shows.
    void Invalidate() { invalidated_ = true; }
    // Whether the last Render drew and presented (vsync paces only presented frames).
    [[nodiscard]] bool presented_last_frame() const { return presented_last_; }
    // Frames drawn and frames left as they were.
    [[nodiscard]] std::uint64_t frames_drawn() const { return drawn_; }
    [[nodiscard]] std::uint64_t frames_kept() const { return kept_; }

    // Draws the last rendered engine's tree again and reads the picture back, without showing it
    // twice. Valid while that engine lives; empty before the first Render.
    [[nodiscard]] RgbaImage CaptureFrame();
    // CaptureFrame written as a PNG; false, with a log line, when it cannot be.
    bool SaveScreenshot(const std::filesystem::path& path);

    [[nodiscard]] bool has_font() const { return text_.has_font(); }
    [[nodiscard]] const TextCache& text_cache() const { return text_; }
    // Output pixels, x and y from the top left.
    struct OutputArea {
        int x = 0, y = 0, width = 0, height = 0;
    };
    // Draws `items` (of the last rendered engine's canvas) and reads the picture back, the whole
    // output or only `area` (drawn there alone, quicker), without showing it: what a picture check
    // compares frames by.
    [[nodiscard]] RgbaImage CaptureItems(const std::vector<engine::DrawItem>& items, std::optional<OutputArea> area = {});

private:
    void Draw(const std::vector<engine::DrawItem>& items, engine::Vec2 canvas, std::optional<OutputArea> only = {});
    void DrawSprite(const engine::DrawItem& item, const Letterbox& box);
    void DrawText(const engine::DrawItem& item, const Letterbox& box);
    SDL_Texture* SpriteTexture(SpriteShape shape, const std::vector<float>* sectors);

    SdlWindow& window_;
    engine::Log& log_;
    RendererSettings settings_;
    TextCache text_;
    // Text measured as SDL_ttf draws it, for the fits of the labels.
    struct Measure final : engine::TextMeasure {
        explicit Measure(TextCache& cache) : text(cache) {}
        float Width(std::string_view line, int pixel_size, bool bold) override {
            return static_cast<float>(text.Width(line, pixel_size, bold));
        }
        float LineHeight(int pixel_size, bool bold) override { return static_cast<float>(text.LineSkip(pixel_size, bold)); }
        TextCache& text;
    };
    Measure measure_{text_};
    engine::TextFitter fitter_{measure_};
    std::array<SDL_Texture*, 5> sprites_{};             // by SpriteShape, made on first use
    std::map<std::vector<float>, SDL_Texture*> wheels_; // by their sectors, made on first use
    const engine::Engine* last_engine_ = nullptr;
    std::vector<engine::DrawItem> capture_items_;
    std::uint64_t last_digest_ = 0;
    bool invalidated_ = true;
    bool presented_last_ = false;
    std::uint64_t drawn_ = 0;
    std::uint64_t kept_ = 0;
};

} // namespace wickspin::frontend
