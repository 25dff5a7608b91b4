#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/engine/geometry.h"
#include "client/engine/input.h"
#include "client/frontend/sdl/letterbox.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace wickspin::frontend {

struct WindowSettings {
    std::string title = "Wickspin";
    int width = 1280;
    int height = 720;
    engine::Vec2 canvas{1280, 720};
    bool vsync = true;
    // The software renderer is always used on the offscreen and dummy video drivers.
    bool software_renderer = false;
};

// The game's window with its SDL renderer. Turns SDL's events into engine input in canvas
// coordinates, following the letterbox of the current window size.
class SdlWindow {
public:
    struct Opened {
        std::unique_ptr<SdlWindow> window; // null when no window could be made
        std::string error;                 // why, for the log, when `window` is null
    };
    // Opens a resizable window; without a display it fails with an error so the caller can run
    // headless instead.
    [[nodiscard]] static Opened Open(const WindowSettings& settings);

    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;
    ~SdlWindow();

    // Everything that happened since the last call, as engine input (presses, moves and the wheel of
    // the mouse's left button, keys, typed text); remembers a request to quit.
    [[nodiscard]] std::vector<engine::InputEvent> PollInput();
    // The same, after waiting up to `seconds` (at most a quarter of a second) for the first event:
    // the loop of a still screen sleeps here rather than turning.
    [[nodiscard]] std::vector<engine::InputEvent> WaitInput(double seconds);
    [[nodiscard]] bool quit_requested() const { return quit_requested_; }
    // Whether the window lost what it showed (exposed, resized, restored) since the last call.
    [[nodiscard]] bool TakeExposed() { return std::exchange(exposed_, false); }

    // The canvas's fit in the renderer's output as it is now.
    [[nodiscard]] Letterbox letterbox() const;
    // A window position (SDL's mouse coordinates) in canvas units.
    [[nodiscard]] engine::Vec2 WindowToCanvas(engine::Vec2 window_point) const;
    void SetSize(int width, int height);

    [[nodiscard]] engine::Vec2 canvas() const { return canvas_; }
    [[nodiscard]] bool vsync() const { return vsync_; }
    [[nodiscard]] bool software() const { return software_; }
    [[nodiscard]] SDL_Window* sdl_window() const { return window_; }
    [[nodiscard]] SDL_Renderer* sdl_renderer() const { return renderer_; }

private:
    SdlWindow(SDL_Window* window, SDL_Renderer* renderer, engine::Vec2 canvas, bool vsync, bool software);
    void Translate(const SDL_Event& event, std::vector<engine::InputEvent>& out);

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    engine::Vec2 canvas_;
    bool vsync_;
    bool software_;
    bool quit_requested_ = false;
    bool exposed_ = true;
};

} // namespace wickspin::frontend
