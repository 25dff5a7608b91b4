// What the game window costs the machine it runs on: the real window loop (WindowLoop) drawing the
// game's own scenes, for a still screen (a guest's game mode screen) and for the match with the
// wheel turning all the time. It prints the process's CPU time (every thread: the renderer's and
// SDL's) as a share of one core, and the frames drawn and loop steps per second. Run it under a
// display (xvfb-run -a) or on SDL's offscreen driver; each screen runs in a process of its own, as
// the game's record is kept per thread.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "client/app/practice_session.h"
#include "client/app/window_loop.h"
#include "client/engine/engine.h"
#include "client/game/account/guest_sign_in.h"
#include "client/game/match/fortune_wheel_manager.h"
#include "client/game/match/game_scene.h"
#include "client/game/menu/login_scene.h"
#include "client/game/online/menu_scene.h"
#include "client/game/online/scene_names.h"
#include "client/game/platform/local_room.h"
#include "client/game/platform/services.h"

namespace {

using namespace wickspin;
using Clock = std::chrono::steady_clock;

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the loop until `ready`, then measures `seconds` of it while `during` runs before each step.
int Measure(const char* what, engine::Engine& engine, double seconds, const std::function<bool()>& ready,
            const std::function<void()>& during) {
    auto opened = frontend::SdlWindow::Open(frontend::WindowSettings{});
    if (!opened.window) {
        std::fprintf(stderr, "no window: %s\n", opened.error.c_str());
        return 1;
    }
    frontend::SdlRenderer renderer(*opened.window, engine.log());
    engine.set_renderer(&renderer);
    app::WindowLoop loop(engine, *opened.window, renderer);
    const auto give_up = Clock::now() + std::chrono::seconds(60);
    while (!ready() && Clock::now() < give_up) loop.Step();
    const double cpu_before = CpuSeconds();
    const auto drawn_before = renderer.frames_drawn();
    const auto start = Clock::now();
    long steps = 0;
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        during();
        loop.Step();
        ++steps;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = CpuSeconds() - cpu_before;
    std::printf("%-34s %6.2f %% of a core   %6.1f frames drawn/s   %7.1f loop steps/s   (%s renderer%s, %.0f s)\n", what,
                100 * cpu / wall, static_cast<double>(renderer.frames_drawn() - drawn_before) / wall,
                static_cast<double>(steps) / wall, opened.window->software() ? "software" : "accelerated",
                opened.window->vsync() ? ", vsync" : "", wall);
    std::fflush(stdout);
    engine.set_renderer(nullptr);
    return 0;
}

int StillScreen(double seconds) {
    engine::Engine engine;
    engine.log().set_console(false);
    game::LocalMultiplayer network(std::make_shared<game::LocalRoomHub>());
    game::SystemRandom random{1};
    game::CurrentServices() = game::Services{.multiplayer = &network, .random = &random, .signed_in = true};
    // As the relay's client: an inbox that cannot tell when work comes.
    engine.AddInboxPump([&] { network.Pump(); });
    engine.RegisterScene(game::kLoginScene, game::BuildLoginScene);
    engine.RegisterScene(game::kMenuScene, game::BuildMenuScene);
    engine.RegisterScene(game::kGameScene, game::BuildGameScene);
    engine.LoadScene(game::kLoginScene);
    game::SignInAsGuest(engine, "Bench");
    auto shown = [&] {
        auto* screen = engine.Find(game::kGameModeScreen);
        return screen && screen->activeInHierarchy();
    };
    const int status = Measure("still screen (game mode screen)", engine, seconds, shown, [] {});
    game::CurrentServices() = game::Services{};
    return status;
}

int TurningWheel(double seconds) {
    engine::Engine engine;
    engine.log().set_console(false);
    app::PracticeSession session(engine, "Bench", 5);
    int next = 0;
    auto wheel = [] { return game::FortuneWheelManager::_instance.get(); };
    return Measure(
        "wheel turning (the match scene)", engine, seconds, [&] { return wheel() != nullptr; },
        [&] {
            // A new spin as soon as the wheel rests: it turns all the time.
            if (auto* controller = wheel(); controller && !controller->_isStarted) controller->StartSpin(next++ % 12);
        });
}

int RunIn(const std::function<int()>& scenario) {
    const pid_t child = fork();
    if (child == 0) std::_Exit(scenario());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::strtod(argv[1], nullptr) : 10;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: %s [SECONDS per screen, 10]\n", argv[0]);
        return 2;
    }
    const int still = RunIn([&] { return StillScreen(seconds); });
    const int turning = RunIn([&] { return TurningWheel(seconds); });
    return still != 0 ? still : turning;
}
