#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "client/engine/engine.h"
#include "client/engine/text_fit.h"
#include "client/frontend/sdl/letterbox.h"
#include "client/frontend/sdl/sprite_art.h"

namespace wickspin::frontend {

struct WebRendererSettings {
    engine::Color bars{0, 0, 0, 255};          // the page outside the canvas
    engine::Color background{18, 52, 36, 255}; // the canvas under everything drawn
};

// Draws the engine's draw list on the page's canvas through the page bridge, letterboxed as the
// window is: the canvas fitted uniformly to the page, centred, bars on the rest. The pictures are
// the SDL front-end's (sprite_art), painted once and handed to the page. A frame whose list and
// size are those of the frame before is not drawn again, so a still screen costs next to nothing.
class WebRenderer final : public engine::Renderer {
public:
    explicit WebRenderer(WebRendererSettings settings = {}) : settings_(settings) {}
    void Render(const engine::Engine& engine) override;
    // The fit of the last frame drawn; input is mapped with it.
    [[nodiscard]] const Letterbox& letterbox() const { return box_; }
    // Frames drawn and frames left as they were.
    [[nodiscard]] std::uint64_t frames_drawn() const { return drawn_; }
    [[nodiscard]] std::uint64_t frames_kept() const { return kept_; }

private:
    void Draw(const std::vector<engine::DrawItem>& items);
    void DrawSprite(const engine::DrawItem& item);
    void DrawText(const engine::DrawItem& item);
    // The page's picture for a shape (and a wheel's sectors), painted and handed over on first use;
    // 0 when the shape is drawn as geometry.
    int Picture(SpriteShape shape, const std::vector<float>* sectors);

    // Text measured as the page draws it, for the fits of the labels (as the window fits them).
    struct Measure final : engine::TextMeasure {
        float Width(std::string_view line, int pixel_size, bool bold) override;
        float LineHeight(int pixel_size, bool bold) override;
    };

    WebRendererSettings settings_;
    Measure measure_;
    engine::TextFitter fitter_{measure_};
    Letterbox box_;
    std::uint64_t last_digest_ = 0;
    std::uint64_t drawn_ = 0;
    std::uint64_t kept_ = 0;
    std::map<SpriteShape, int> pictures_;
    std::map<std::vector<float>, int> wheels_;
    int next_picture_ = 1;
};

} // namespace wickspin::frontend
