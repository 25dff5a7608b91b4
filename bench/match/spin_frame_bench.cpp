// The per-frame step of a running spin: the whole engine frame of the match scene while the wheel
// turns, and the heap allocations made in those frames.
#include <benchmark/benchmark.h>

#include "client/app/practice_session.h"
#include "client/game/match/ball_outcome.h"
#include "client/game/match/fortune_wheel_manager.h"
#include "client/game/online/login_manager.h"
#include "testsupport/client/counting_allocator.h"

namespace {

using namespace wickspin;

void SpinFrame(benchmark::State& state) {
    engine::Engine engine;
    engine.log().set_console(false);
    app::PracticeSession session(engine, "Bench", 1);
    for (int i = 0; i < 10; ++i) engine.Tick(1.0 / 60); // the scene is up, the countdown running
    auto& wheel = *game::FortuneWheelManager::_instance;
    std::uint64_t frames = 0;
    std::uint64_t allocations = 0;
    int sector = 0;
    for (auto _ : state) {
        if (!wheel._isStarted || wheel._currentLerpRotationTime > 3.9F) {
            // Start a fresh spin outside the measurement: its sector array and routine are allowed.
            state.PauseTiming();
            game::LoginManager::_instance->RotatingWheen(sector++ % static_cast<int>(game::kSectorCount));
            engine.Tick(1.0 / 60);
            state.ResumeTiming();
        }
        const auto before = testsupport::heap_allocations.load(std::memory_order_relaxed);
        engine.Tick(1.0 / 60);
        allocations += testsupport::heap_allocations.load(std::memory_order_relaxed) - before;
        ++frames;
    }
    state.counters["allocs_per_frame"] = benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(frames));
}
BENCHMARK(SpinFrame);

} // namespace
