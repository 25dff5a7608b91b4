/*
 * Runs the game in an SDL window: RunWindow attaches the renderer and audio to the engine and
 * steps the loop until the window or the engine asks to quit. Each step waits for input, posts it
 * and ticks the engine, handing the wait to the pacer.
 */
#include "client/app/window_loop.h"

#include <memory>

#include "client/app/asset_dir.h"
#include "client/frontend/sdl/sdl_audio.h"

namespace wickspin::app {

WindowLoop::WindowLoop(engine::Engine& engine, frontend::SdlWindow& window, frontend::SdlRenderer& renderer)
    : engine_(engine), window_(window), renderer_(renderer), pacer_(frontend::FramePacer::Settings{60, window.vsync(), 0.25}) {}

void WindowLoop::Step() {
    const double wait = engine_.SecondsUntilWork(kInboxPollSeconds);
    for (auto& event : window_.WaitInput(wait)) engine_.PostInput(std::move(event));
    // An uncovered window needs its picture again even if the game shows nothing new.
    if (window_.TakeExposed()) renderer_.Invalidate();
    engine_.Tick(pacer_.NextFrame(renderer_.presented_last_frame(), wait));
}

bool RunWindow(engine::Engine& engine, const ClientOptions& /*options*/, std::string& error) {
    auto opened = frontend::SdlWindow::Open(frontend::WindowSettings{});
    if (!opened.window) {
        error = opened.error;
        return false;
    }
    auto& window = *opened.window;
    frontend::SdlRenderer renderer(window, engine.log());
    auto audio = frontend::SdlAudio::Open(frontend::AudioSettings{AssetDir() / "audio"}, engine.log());
    // Sound is optional: without a device the game still runs.
    if (audio) engine.set_audio(audio.get());
    engine.set_renderer(&renderer);
    WindowLoop loop(engine, window, renderer);
    while (loop.Running()) loop.Step();
    // The renderer and audio end with this function but the engine is the caller's, so it must let
    // go of both first.
    engine.set_renderer(nullptr);
    engine.set_audio(nullptr);
    return true;
}

} // namespace wickspin::app
