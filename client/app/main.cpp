// wickspin: the game client. A window by default; --headless runs the same scenes with no window and
// prints what the screens show.
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>

#include "client/app/auto_player.h"
#include "client/app/client_options.h"
#include "client/app/practice_session.h"
#include "client/app/window_loop.h"
#include "client/engine/engine.h"
#include "client/frontend/headless/headless_driver.h"
#include "client/game/menu/sound_manager.h"

namespace {

using namespace wickspin;

int RunHeadless(engine::Engine& engine, const app::ClientOptions& options) {
    engine.log().set_console(false);
    engine.log().set_observer([](const engine::Log::Line& line) {
        if (line.level == engine::Log::Level::Error) std::cout << "log: " << line.text << '\n';
    });
    frontend::HeadlessDriver driver(engine, std::cout, {1.0 / 60, options.speed, 3600});
    app::AutoPlayer player(engine);
    const bool finished = driver.RunUntil([&] {
        player.Act();
        return player.Verdict().has_value();
    });
    if (!finished) {
        std::cout << "verdict: none (the match did not end)\n";
        return 1;
    }
    std::cout << "verdict: " << player.Verdict().value_or("none") << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    app::ClientOptions options;
    CLI::App cli{"Wickspin: one-over cricket decided by a spinning wheel"};
    cli.add_flag("--headless", options.headless, "no window: print what the screens show");
    cli.add_flag("--practice", options.practice, "a match against the computer");
    cli.add_option("--seed", options.seed, "seed for repeatable spins");
    cli.add_option("--speed", options.speed, "clock speed relative to real time, headless (0: as fast as possible)")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--name", options.name, "the player's display name");
    cli.add_option("--data", options.data_dir, "folder for this device's preferences");
    cli.add_flag("--music", options.music, "start the background music");
    CLI11_PARSE(cli, argc, argv);
    if (options.data_dir.empty()) options.data_dir = app::DefaultDataDir();

    engine::Engine engine(engine::EngineSettings{"wickspin", options.data_dir / "preferences.json", {1280, 720}});
    auto session = std::make_unique<app::PracticeSession>(engine, options.name, options.seed);
    if (options.music) {
        engine.Tick(0);
        if (auto* sound = game::SoundManager::instance.get()) sound->playbackgroundMusic();
    }

    int status = 0;
    if (!options.headless) {
        std::string error;
        if (app::RunWindow(engine, options, error)) {
            session.reset();
            return 0;
        }
        std::cerr << "wickspin: cannot open a window (" << error << "); running headless\n";
    }
    status = RunHeadless(engine, options);
    session.reset();
    return status;
}
