// Whole matches against the computer as `wickspin --headless --practice --speed 0` plays them (the
// headless driver printing its labels, the bot pressing the spin button), and the headless frame of
// a turning wheel, with the heap allocations it makes.
#include <array>
#include <ctime>
#include <ostream>
#include <streambuf>
#include <thread>

#include <benchmark/benchmark.h>

#include "client/app/auto_player.h"
#include "client/app/practice_run.h"
#include "client/app/practice_session.h"
#include "client/frontend/headless/headless_driver.h"
#include "client/game/match/fortune_wheel_manager.h"
#include "client/game/match/game_scene.h"
#include "testsupport/client/counting_allocator.h"

namespace {

using namespace wickspin;

// Takes what is printed and drops it, a buffer at a time, as a pipe to a reader that keeps up would.
class DiscardBuffer : public std::streambuf {
public:
    DiscardBuffer() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

private:
    int overflow(int c) override {
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return traits_type::not_eof(c);
    }
    std::array<char, 4096> buffer_{};
};

// CPU seconds of the whole process: on a loaded machine the measure of work that waiting for a core
// does not inflate.
double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Argument 1: the frames in which nothing is due are left out; 0: every frame is run.
void HeadlessPractice(benchmark::State& state) {
    DiscardBuffer discard;
    std::ostream out(&discard);
    std::uint64_t seed = 1;
    std::uint64_t run = 0;
    std::uint64_t left_out = 0;
    const double cpu_before = ProcessCpuSeconds();
    for (auto _ : state) {
        const auto match = app::PlayHeadlessPractice(seed++, out, state.range(0) != 0);
        run += match.frames_run;
        left_out += match.frames_left_out;
    }
    const auto matches = static_cast<double>(state.iterations());
    state.counters["matches_per_s"] = benchmark::Counter(matches, benchmark::Counter::kIsRate);
    state.counters["matches_per_cpu_s"] = benchmark::Counter(matches / (ProcessCpuSeconds() - cpu_before));
    state.counters["frames_run_per_match"] = benchmark::Counter(static_cast<double>(run) / matches);
    state.counters["frames_left_out_per_match"] = benchmark::Counter(static_cast<double>(left_out) / matches);
}
BENCHMARK(HeadlessPractice)->ArgName("leave_out_idle")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One headless frame while the wheel turns: the engine's frame, the labels looked at, the bot's look.
void SpinFramesOfAMatch(benchmark::State& state) {
    DiscardBuffer discard;
    std::ostream out(&discard);
    engine::Engine engine;
    engine.log().set_console(false);
    app::PracticeSession session(engine, "Bench", 1);
    frontend::HeadlessDriver driver(engine, out, {1.0 / 60, 0, 3600, false});
    app::AutoPlayer player(engine, {game::kSpinButtonName});
    auto spinning = [] {
        const auto* wheel = game::FortuneWheelManager::_instance.get();
        return wheel && wheel->_isStarted;
    };
    std::uint64_t frames = 0; // spinning throughout
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        if (!spinning()) {
            // On to the next spin (the computer's every 6 s, the bot's a moment after the button
            // shows) outside the measurement; its first frame is not a kept spinning frame.
            state.PauseTiming();
            for (int i = 0; !spinning() && !player.Verdict() && i < 60 * 60; ++i) {
                driver.Step();
                player.Act();
            }
            if (player.Verdict()) {
                state.SkipWithError("the match ended before the measurement did; run with fewer iterations");
                break;
            }
            driver.Step();
            player.Act();
            state.ResumeTiming();
        }
        const auto before = testsupport::heap_allocations.load(std::memory_order_relaxed);
        driver.Step();
        player.Act();
        // The frame the wheel lands in scores the ball (a marker, a popup): not a kept spinning frame.
        if (spinning()) {
            allocations += testsupport::heap_allocations.load(std::memory_order_relaxed) - before;
            ++frames;
        }
    }
    state.counters["allocs_per_spinning_frame"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(frames));
}

void HeadlessSpinFrame(benchmark::State& state) {
    // On a thread of its own: a device's game record is per thread and starts clean.
    std::thread([&] { SpinFramesOfAMatch(state); }).join();
}
BENCHMARK(HeadlessSpinFrame)->Iterations(1500);

} // namespace
