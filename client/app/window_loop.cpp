/*
 * Runs the engine in an SDL window, lending it a renderer and sound output for as long as the
 * frame loop lasts.
 */
#include "client/app/window_loop.h"

#include <memory>

#include "client/app/asset_dir.h"
#include "client/frontend/sdl/frame_pacer.h"
#include "client/frontend/sdl/sdl_audio.h"
#include "client/frontend/sdl/sdl_renderer.h"
#include "client/frontend/sdl/sdl_window.h"

namespace wickspin::app {

bool RunWindow(engine::Engine& engine, const ClientOptions& /*options*/, std::string& error) {
    auto opened = frontend::SdlWindow::Open(frontend::WindowSettings{});
    if (!opened.window) {
        error = opened.error;
        return false;
    }
    auto& window = *opened.window;
    frontend::SdlRenderer renderer(window, engine.log());
    auto audio = frontend::SdlAudio::Open(frontend::AudioSettings{AssetDir() / "audio"}, engine.log());
    // Sound is optional: if none opens, the engine keeps the output it had and the game still
    // runs.
    if (audio) engine.set_audio(audio.get());
    engine.set_renderer(&renderer);
    frontend::FramePacer pacer(frontend::FramePacer::Settings{60, window.vsync(), 0.25});
    while (!window.quit_requested() && !engine.quit_requested()) {
        for (auto& event : window.PollInput()) engine.PostInput(std::move(event));
        engine.Tick(pacer.NextFrame());
    }
    // The renderer and audio are locals while the engine outlives this call, so it must let go of
    // both before they are destroyed.
    engine.set_renderer(nullptr);
    engine.set_audio(nullptr);
    return true;
}

} // namespace wickspin::app
