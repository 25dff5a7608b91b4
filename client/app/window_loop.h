#pragma once

#include <string>

#include "client/app/client_options.h"
#include "client/engine/engine.h"
#include "client/frontend/sdl/frame_pacer.h"
#include "client/frontend/sdl/sdl_renderer.h"
#include "client/frontend/sdl/sdl_window.h"

namespace wickspin::app {

// The frames of a game window. A still screen costs next to nothing: the loop waits for input (SDL's
// event wait) until the engine has work, the renderer draws a frame only when it shows something
// new, and a frame that is drawn is paced by the display's vsync (or to 60 a second without it).
class WindowLoop {
public:
    // Inboxes that cannot tell when work comes (the relay's and HTTP clients) are looked at this
    // often while the screen is still.
    static constexpr double kInboxPollSeconds = 1.0 / 60;

    WindowLoop(engine::Engine& engine, frontend::SdlWindow& window, frontend::SdlRenderer& renderer);
    // One frame: the wait for input the engine allows, the input, the frame.
    void Step();
    [[nodiscard]] bool Running() const { return !window_.quit_requested() && !engine_.quit_requested(); }

private:
    engine::Engine& engine_;
    frontend::SdlWindow& window_;
    frontend::SdlRenderer& renderer_;
    frontend::FramePacer pacer_;
};

// Opens the game window and runs frames until the player closes it. Returns false, with the reason
// in `error`, when no window can be opened (no display); nothing has run then.
bool RunWindow(engine::Engine& engine, const ClientOptions& options, std::string& error);

} // namespace wickspin::app
