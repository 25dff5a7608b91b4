// Frame cost of the SDL renderer on the software renderer of the offscreen driver (the slowest
// path the game runs on): the demo wheel scene turning every frame, and the picture checks.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "client/engine/engine.h"
#include "client/frontend/sdl/sdl_renderer.h"
#include "client/frontend/sdl/sdl_window.h"
#include "testsupport/client/screenshot_check.h"
#include "tools/frontend_demo/demo_scene.h"

namespace {

using namespace wickspin;

struct Offscreen {
    Offscreen() {
        // Must come before the window opens, because SDL picks its video driver when video starts;
        // the 1 replaces a value already set in the environment.
        SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
        window = std::move(frontend::SdlWindow::Open({}).window);
        engine.log().set_console(false);
        renderer = std::make_unique<frontend::SdlRenderer>(*window, engine.log());
        engine.set_renderer(renderer.get());
        engine.RegisterScene("Demo", [](engine::Engine& e) { frontend::demo::BuildWheelScene(e, 0); });
        engine.LoadScene("Demo");
        // One frame runs before any timing, which keeps first-frame work out of the measured loops
        // and gives the capture benchmark, which never ticks, a picture to read.
        engine.Tick(1.0 / 60);
    }
    // Members are destroyed in reverse order, so the renderer goes before the window and the
    // engine's log it was built from.
    std::unique_ptr<frontend::SdlWindow> window;
    engine::Engine engine;
    std::unique_ptr<frontend::SdlRenderer> renderer;
};

void BM_TurningWheelFrame(benchmark::State& state) {
    Offscreen screen;
    auto* wheel = screen.engine.Find("Wheel");
    float turn = 0;
    for (auto _ : state) {
        // The angle adds up, 7.3, 14.6 and so on, and the 50th step gives 365, not 360, so the
        // second turn does not repeat the angles of the first.
        wheel->transform().rotation_z = turn += 7.3F;
        screen.engine.Tick(1.0 / 60);
    }
    state.counters["text_textures"] = static_cast<double>(screen.renderer->text_cache().size());
}
BENCHMARK(BM_TurningWheelFrame)->Unit(benchmark::kMillisecond);

// The same scene with no angle changed: the baseline that shows what turning adds to a frame.
void BM_StillWheelFrame(benchmark::State& state) {
    Offscreen screen;
    for (auto _ : state) screen.engine.Tick(1.0 / 60);
}
BENCHMARK(BM_StillWheelFrame)->Unit(benchmark::kMillisecond);

void BM_CaptureAndCheckFrame(benchmark::State& state) {
    Offscreen screen;
    // Taken once, since nothing resizes the window during the loop.
    const frontend::Letterbox box = screen.window->letterbox();
    for (auto _ : state) {
        const frontend::RgbaImage picture = screen.renderer->CaptureFrame();
        benchmark::DoNotOptimize(frontend::LooksLikeText(picture, frontend::CanvasBox(box, {1100, 640}, {200, 80})));
        benchmark::DoNotOptimize(
            frontend::CountBlobs(picture, {0, 0, picture.width, picture.height}, {30, 160, 230, 255}, 20, 400));
    }
}
BENCHMARK(BM_CaptureAndCheckFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
