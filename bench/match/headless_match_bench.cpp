// Whole matches against the computer, headless, with the clock as fast as the machine goes.
#include <thread>

#include <benchmark/benchmark.h>

#include "client/app/auto_player.h"
#include "client/app/practice_session.h"

namespace {

using namespace wickspin;

// One match from scene load to verdict; returns the frames it took.
std::uint64_t PlayOneMatch(std::uint64_t seed) {
    std::uint64_t frames = 0;
    // Each match on a fresh thread: a device's game record is per thread and starts clean.
    std::thread([&] {
        engine::Engine engine;
        engine.log().set_console(false);
        app::PracticeSession session(engine, "Bench", seed);
        app::AutoPlayer player(engine, {"SpinButton"});
        while (!player.Verdict()) {
            engine.Tick(1.0 / 60);
            player.Act();
            ++frames;
        }
    }).join();
    return frames;
}

void HeadlessMatch(benchmark::State& state) {
    std::uint64_t seed = 1;
    std::uint64_t frames = 0;
    for (auto _ : state) frames += PlayOneMatch(seed++);
    state.counters["matches_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frames_per_match"] =
        benchmark::Counter(static_cast<double>(frames) / static_cast<double>(state.iterations()));
}
BENCHMARK(HeadlessMatch)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
