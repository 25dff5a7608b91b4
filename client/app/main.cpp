// wickspin: the game client. A window by default; --headless runs the same scenes with no window and
// prints what the screens show.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <CLI/CLI.hpp>

#include "client/app/auto_player.h"
#include "client/app/client_options.h"
#include "client/app/online_session.h"
#include "client/app/practice_session.h"
#include "client/app/tournament_player.h"
#include "client/app/window_module_loader.h"
#include "client/engine/engine.h"
#include "client/frontend/headless/headless_driver.h"
#include "client/game/account/facebook_script.h"
#include "client/game/match/game_scene.h"
#include "client/game/match/static_string.h"
#include "client/game/menu/login_scene.h"
#include "client/game/menu/sound_manager.h"
#include "client/game/online/login_manager.h"
#include "client/game/online/menu_scene.h"
#include "client/game/platform/services.h"
#include "client/game/tournament/tournament_mode.h"

namespace {

using namespace wickspin;

// Seconds of game time an online headless player stays on the result before it leaves.
constexpr double kResultLookSeconds = 10;
// Game seconds after which a headless run that has not ended is cut: a tournament waits for seven
// others to join and play.
constexpr double kLongestRunSeconds = 4 * 3600;

// The controls a headless player presses, in order, whenever they are offered.
std::vector<std::string> ControlsFor(const app::ClientOptions& options) {
    if (options.practice) return {game::kSpinButtonName};
    std::vector<std::string> controls;
    if (options.mode == "random") controls.emplace_back(game::kRandomMatchButton);
    // A tournament's own player takes the way from the game mode screen to each match's lobby.
    for (const char* name : {game::kStartMatchButton, game::kPlayComputerButton, game::kSpinButtonName})
        controls.emplace_back(name);
    return controls;
}

bool SameEmail(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The account the command line names is the one to play: one this device remembers signs in by
// itself only when it is that account (a sign-up, and the social login, always start from the login
// choices).
void ForgetAnotherRememberedAccount(const app::ClientOptions& options) {
    auto* credentials = game::CurrentServices().credentials;
    if (!credentials || (options.sign_up_name.empty() && options.email.empty() && !options.social_login)) return;
    const std::string remembered = credentials->Get("Email");
    if (remembered.empty() || (options.sign_up_name.empty() && SameEmail(remembered, options.email))) return;
    if (options.social_login) {
        std::cout << "logging in with the social network instead of the account this device remembers\n";
    } else {
        std::cout << "signing in as " << options.email << " instead of the account this device remembers\n";
    }
    credentials->Clear();
}

// Signs in (from the forms, or with what this device remembers) and says who.
int SignInOnly(engine::Engine& engine, frontend::HeadlessDriver& driver, app::AutoPlayer& player,
               const app::ClientOptions& options) {
    auto shown = [&](const char* name) {
        auto* object = engine.Find(name);
        return object && object->activeInHierarchy();
    };
    auto social_pending = [&] {
        auto* social = game::FacebookScript::instance.get();
        return options.social_login && (!social || social->signupsAnswered == 0);
    };
    const bool settled = driver.RunUntil([&] {
        player.Act();
        return player.FormsDone() &&
               ((shown(game::kGameModeScreen) && !social_pending()) || (shown("LoginChoices") && !shown("SignInScreen")));
    });
    if (settled && shown(game::kGameModeScreen) && (!options.social_login || !game::StaticString::user_ID.empty())) {
        std::cout << "signed in: " << game::StaticString::playername << '\n';
        return 0;
    }
    std::cout << "signed in: nobody\n";
    return 1;
}

// A player looks at the result before leaving; leaving at once would reach an opponent still
// watching the last spin settle as a departure, which makes that opponent the winner.
void LookAtTheResult(engine::Engine& engine, frontend::HeadlessDriver& driver) {
    const double decided_at = engine.time();
    engine.RequestFrameAt(decided_at + kResultLookSeconds);
    driver.RunUntil([&] { return engine.time() - decided_at >= kResultLookSeconds; });
}

// Why no match comes, when none will: the game says the player lacks the coins for a random match,
// or the relay called the start off (a headless player does not start again). One shape for both,
// "CAUSE: DETAIL", as the verdict line gives it.
std::optional<std::string> WhyNoMatch(engine::Engine& engine, const app::ClientOptions& options) {
    auto* dialog = engine.Find("InsufficientCoins");
    if (options.mode == "random" && dialog && dialog->activeInHierarchy()) {
        return "not enough coins: a random match needs at least 50";
    }
    auto* network = game::LoginManager::_instance.get();
    if (!network || network->matchNotStarted.empty()) return std::nullopt;
    std::string why = network->matchNotStarted;
    why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    return "start called off: " + why;
}

int PlayOneMatch(engine::Engine& engine, frontend::HeadlessDriver& driver, app::AutoPlayer& player,
                 const app::ClientOptions& options) {
    const bool finished = driver.RunUntil([&] {
        player.Act();
        return player.Finished() || WhyNoMatch(engine, options).has_value();
    });
    if (const auto why = WhyNoMatch(engine, options)) {
        std::cout << "verdict: none (" << *why << ")\n";
        return 1;
    }
    if (!finished) {
        std::cout << "verdict: none (the match did not end)\n";
        return 1;
    }
    const std::string verdict = player.Verdict().value_or("none");
    if (!options.practice) LookAtTheResult(engine, driver);
    std::cout << "verdict: " << verdict << '\n';
    return 0;
}

int PlayTournament(engine::Engine& engine, frontend::HeadlessDriver& driver, app::AutoPlayer& player,
                   const app::ClientOptions& options) {
    app::TournamentPlayer tournament(engine, std::cout, options.tournament);
    const bool ended = driver.RunUntil([&] {
        player.Act();
        if (player.FormsDone()) tournament.Act();
        return tournament.Outcome().has_value();
    });
    if (!ended) {
        std::cout << "tournament: none (it did not end)\n";
        return 1;
    }
    LookAtTheResult(engine, driver);
    std::cout << "tournament: " << *tournament.Outcome() << '\n';
    return *tournament.Outcome() == "not joined" ? 1 : 0;
}

int RunHeadless(engine::Engine& engine, const app::ClientOptions& options) {
    engine.log().set_console(false);
    engine.log().set_observer([](const engine::Log::Line& line) {
        if (line.level == engine::Log::Level::Error) std::cout << "log: " << line.text << '\n';
    });
    frontend::HeadlessDriver driver(engine, std::cout, {1.0 / 60, options.speed, kLongestRunSeconds});
    app::AutoPlayer player(engine, ControlsFor(options));
    std::vector<app::AutoPlayer::FormStep> forms;
    if (!options.sign_up_name.empty()) {
        forms.push_back({"LoginChoices", {}, "CreateAccountButton", {}});
        forms.push_back({"SignUpScreen",
                         {{"Name", options.sign_up_name}, {"Email", options.email}, {"Password", options.password}},
                         "Submit",
                         {}});
    }
    if (!options.email.empty()) {
        forms.push_back({"LoginChoices", {}, "SignInButton", "SignUpScreen"});
        forms.push_back({"SignInScreen", {{"Email", options.email}, {"Password", options.password}}, "Submit", {}});
    }
    if (options.social_login) {
        forms.push_back({"LoginChoices", {}, game::kFacebookButton, {}});
        // The match needs the wallet and the account the social sign-up brings.
        player.set_ready([] {
            auto* social = game::FacebookScript::instance.get();
            return social && social->signupsAnswered > 0;
        });
    }
    // A remembered sign-in of the same account gets to the game mode screen by itself; the forms are
    // then not needed, and the game goes on from there as after a typed sign-in.
    ForgetAnotherRememberedAccount(options);
    player.set_forms(std::move(forms), game::kGameModeScreen);
    if (options.practice) return PlayOneMatch(engine, driver, player, options);
    if (options.mode.empty()) return SignInOnly(engine, driver, player, options);
    if (options.mode == "tournament") return PlayTournament(engine, driver, player, options);
    return PlayOneMatch(engine, driver, player, options);
}

} // namespace

int main(int argc, char** argv) {
    app::ClientOptions options;
    CLI::App cli{"Wickspin: one-over cricket decided by a spinning wheel"};
    cli.set_version_flag("--version", "wickspin " WICKSPIN_VERSION);
    // --help shows what each option is when it is not given.
    cli.option_defaults()->always_capture_default();
    cli.add_flag("--headless", options.headless, "no window: print what the screens show, press what is offered");
    cli.add_flag("--practice", options.practice, "a match against the computer, without servers");
    cli.add_option("--mode", options.mode, "headless: the game mode to choose")->check(CLI::IsMember({"random", "tournament"}));
    cli.add_option("--tournament", options.tournament, "headless, with --mode tournament: the tournament to play")
        ->check([](const std::string& name) {
            return game::TournamentMode::KnownTournamentId(name).empty()
                       ? "a tournament the game knows: \"Asia Cup\" or \"Champion League\""
                       : std::string();
        })
        ->capture_default_str();
    cli.add_option("--relay", options.relay_url, "the relay, ws://HOST:PORT/PATH");
    cli.add_option("--name", options.name, "the player's display name and nickname (signed in from the start)");
    cli.add_option("--sign-up", options.sign_up_name, "headless: create an account with this name first");
    cli.add_option("--email", options.email, "headless: sign in with this e-mail");
    cli.add_option("--password", options.password,
                   "headless: and this password (every user of this machine sees it in ps: prefer --password-stdin or "
                   "WICKSPIN_PASSWORD)");
    bool password_from_stdin = false;
    cli.add_flag("--password-stdin", password_from_stdin, "headless: read the password from the first line of standard input");
    cli.add_option("--api", options.api_base_url, "the backend's script folder, http(s)://HOST:PORT/api/");
    cli.add_flag("--social-login", options.social_login, "headless: log in with the social network, consent given automatically");
    std::string social_provider;
    cli.add_option("--social-provider", social_provider,
                   "one base URL for the social network's pages, token and Graph API (the stand-in)");
    cli.add_option("--social-app-id", options.social_app_id, "the social network's application id");
    cli.add_option("--seed", options.seed, "seed for repeatable draws");
    cli.add_option("--speed", options.speed, "clock speed relative to real time, headless (0: as fast as possible)")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--data", options.data_dir, "folder for this device's preferences")
        ->default_str(app::DefaultDataDir().string());
    cli.add_option("--config", options.config_file, "the client's config file (TOML)")
        ->default_str(app::DefaultConfigFile().string());
    cli.add_flag("--music", options.music, "start the background music");
    // The config file gives defaults; what the command line says wins.
    cli.parse_complete_callback([&] {
        const auto file = options.config_file.empty() ? app::DefaultConfigFile() : options.config_file;
        app::ClientOptions from_file;
        if (auto error = app::ReadConfigFile(file, from_file)) throw CLI::ValidationError("--config", *error);
        if (cli.count("--relay") == 0) {
            options.relay_url = from_file.relay_url;
            options.relay_urls = from_file.relay_urls;
        }
        if (cli.count("--api") == 0) options.api_base_url = from_file.api_base_url;
        options.social_signup_url = from_file.social_signup_url;
        // The backend named on the command line serves the social sign-up too, unless the file says otherwise.
        if (cli.count("--api") > 0 && from_file.social_signup_url == app::ClientOptions{}.social_signup_url) {
            options.social_signup_url = app::SocialSignupUrlBeside(options.api_base_url);
        }
        options.starting_wallet = from_file.starting_wallet;
        if (cli.count("--social-app-id") == 0) options.social_app_id = from_file.social_app_id;
        options.social_dialog_url = from_file.social_dialog_url;
        options.social_token_url = from_file.social_token_url;
        options.social_graph_url = from_file.social_graph_url;
        options.social_browser = from_file.social_browser;
        options.share_link_url = from_file.share_link_url;
        options.share_picture_url = from_file.share_picture_url;
        if (!social_provider.empty()) app::UseSocialProvider(social_provider, options);
    });
    CLI11_PARSE(cli, argc, argv);
    if (options.data_dir.empty()) options.data_dir = app::DefaultDataDir();
    if (auto error = app::TakePassword(options, cli.count("--password") > 0, password_from_stdin, std::cin,
                                       std::getenv("WICKSPIN_PASSWORD"))) {
        std::cerr << "wickspin: " << *error << "\n";
        return 2;
    }
    if (options.social_login && (!options.email.empty() || !options.name.empty() || options.practice)) {
        std::cerr << "wickspin: --social-login is a login of its own: without --email, --name or --practice\n";
        return 2;
    }
    // The automatic consent is for headless runs; a window shows the pages in the player's browser.
    if (options.social_login) options.headless = true;
    if (options.mode == "tournament" && (!options.name.empty() || options.practice)) {
        std::cerr
            << "wickspin: a tournament is played signed in: --sign-up, --email or --social-login, not --name or --practice\n";
        return 2;
    }
    if (!options.sign_up_name.empty() && (options.email.empty() || options.password.empty())) {
        std::cerr << "wickspin: --sign-up needs --email and --password\n";
        return 2;
    }

    engine::Engine engine(engine::EngineSettings{"wickspin", options.data_dir / "preferences.json", {1280, 720}});
    std::variant<std::monostate, std::unique_ptr<app::PracticeSession>, std::unique_ptr<app::OnlineSession>> session;
    if (options.practice) {
        session = std::make_unique<app::PracticeSession>(engine, options.name.empty() ? "Player" : options.name, options.seed);
    } else {
        session = std::make_unique<app::OnlineSession>(engine, options);
    }
    if (options.music) {
        engine.Tick(0);
        if (auto* sound = game::SoundManager::instance.get()) sound->playbackgroundMusic();
    }

    int status = 0;
    if (!options.headless) {
        std::string error;
        if (app::RunWindowFromModule(engine, options, error)) {
            session = std::monostate{};
            return 0;
        }
        std::cerr << "wickspin: cannot open a window (" << error << "); running headless\n";
        if (!options.practice && options.mode.empty()) options.mode = "random";
    }
    status = RunHeadless(engine, options);
    session = std::monostate{};
    return status;
}
