/*
 * Plays one practice match on a thread of its own, with an automatic player at the button, and
 * returns the verdict and frame counts. The caller waits for the thread to end before `run` is
 * read, so neither it nor `out` needs a lock.
 */
#include "client/app/practice_run.h"

#include <thread>

#include "client/app/auto_player.h"
#include "client/app/practice_session.h"
#include "client/engine/engine.h"
#include "client/frontend/headless/headless_driver.h"
#include "client/game/match/game_scene.h"

namespace wickspin::app {

namespace {
// A practice match is over in a few game minutes; this cuts one that never ends.
constexpr double kLongestMatchSeconds = 3600;
} // namespace

PracticeRun PlayHeadlessPractice(std::uint64_t seed, std::ostream& out, bool leave_out_idle_frames) {
    PracticeRun run;
    std::thread([&] {
        engine::Engine engine;
        engine.log().set_console(false);
        engine.log().set_observer([&out](const engine::Log::Line& line) {
            if (line.level == engine::Log::Level::Error) out << "log: " << line.text << '\n';
        });
        // Declared after the engine, so it is destroyed first, while the engine its pump is
        // registered with still exists.
        PracticeSession session(engine, "Player", seed);
        // At 1/60 second a frame, the limit of 3600 game seconds comes to 216,000 frames.
        frontend::HeadlessDriver driver(engine, out, {1.0 / 60, 0, kLongestMatchSeconds, leave_out_idle_frames});
        AutoPlayer player(engine, {game::kSpinButtonName});
        const bool finished = driver.RunUntil([&] {
            player.Act();
            return player.Finished();
        });
        run.verdict = finished ? player.Verdict().value_or("none") : "none";
        out << "verdict: " << run.verdict << (finished ? "" : " (the match did not end)") << '\n';
        run.frames_run = driver.frames_run();
        run.frames_left_out = driver.frames_left_out();
    }).join();
    return run;
}

} // namespace wickspin::app
