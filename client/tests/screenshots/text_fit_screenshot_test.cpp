// Every screen of the game drawn in a real SDL window (offscreen video driver), each text checked
// for what a person sees: no text outside its box or touching its edge, with the longest texts
// the game writes there. With WICKSPIN_SCREENS set to a folder the pictures are kept there.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "client/engine/button.h"
#include "client/engine/text.h"
#include "client/engine/text_input.h"
#include "client/frontend/sdl/png_file.h"
#include "client/frontend/sdl/sdl_renderer.h"
#include "client/frontend/sdl/sdl_window.h"
#include "client/game/account/guest_sign_in.h"
#include "client/game/account/sign_in_flow.h"
#include "client/game/match/ball_outcome.h"
#include "client/game/match/fortune_wheel_manager.h"
#include "client/game/match/game_scene.h"
#include "client/game/match/static_string.h"
#include "client/game/match/ui_manager.h"
#include "client/game/menu/login_scene.h"
#include "client/game/menu/start_script_controller.h"
#include "client/game/online/game_connection.h"
#include "client/game/online/menu_scene.h"
#include "client/game/online/scene_names.h"
#include "client/game/platform/local_room.h"
#include "client/game/platform/services.h"
#include "client/platform/system_local_clock.h"
#include "testsupport/client/text_bounds_check.h"

namespace wickspin::app {
namespace {

using game::StartScriptController;

// A player's name as long as the guest form takes, with wide letters.
constexpr const char* kLongName = "WWWWWWWWWWWWWWWW";

// When a test body starts, a guest with the longest name is signed in and the opening scene has
// run for half a second. Tests then bring up each state by hand or by pressing buttons, and Check
// measures what is showing. Members are destroyed in reverse order, so the renderer goes before
// the window and engine it was built on; keep it declared after both.
struct EveryScreen : ::testing::Test {
    frontend::SdlWindow::Opened opened;
    engine::Engine engine;
    game::LocalMultiplayer network{std::make_shared<game::LocalRoomHub>()};
    game::SystemRandom random{4};
    SystemLocalClock clock;
    std::unique_ptr<frontend::SdlRenderer> renderer;

    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        opened = frontend::SdlWindow::Open(frontend::WindowSettings{"Wickspin", 1280, 720, {1280, 720}, false, true});
        ASSERT_TRUE(opened.window) << opened.error;
        engine.log().set_console(false);
        renderer = std::make_unique<frontend::SdlRenderer>(*opened.window, engine.log());
        ASSERT_TRUE(renderer->has_font());
        // Services holds plain pointers to this fixture's members. TearDown puts an empty Services
        // back before those members are destroyed, so no pointer into a finished fixture remains.
        game::CurrentServices() =
            game::Services{.multiplayer = &network, .random = &random, .signed_in = true, .local_clock = &clock};
        engine.AddInboxPump([&] { network.Pump(); });
        engine.RegisterScene(game::kLoginScene, game::BuildLoginScene);
        engine.RegisterScene(game::kMenuScene, game::BuildMenuScene);
        engine.RegisterScene(game::kGameScene, game::BuildGameScene);
        engine.LoadScene(game::kLoginScene);
        game::SignInAsGuest(engine, kLongName);
        Tick(0.5);
    }
    void TearDown() override { game::CurrentServices() = game::Services{}; }

    // Advances game time in steps of 0.05 seconds, without real waiting. A span is rounded up to
    // whole steps: 0.1 gives two, 0.02 would give one, 0 none. Rounding in the running sum can add
    // a step, so longer spans have no exact count.
    void Tick(double seconds) {
        for (double t = 0; t < seconds; t += 0.05) engine.Tick(0.05);
    }
    engine::GameObject& Object(const std::string& name) {
        auto* object = engine.Find(name);
        EXPECT_NE(object, nullptr) << name;
        return *object;
    }
    void SetText(const std::string& name, const std::string& text) {
        if (auto* label = Object(name).GetComponentInChildren<engine::Text>()) label->text = text;
    }
    // The static instance is used unchecked, so the opening scene must be loaded. The lobby and
    // match tests call this before SelectMode takes them on to the next scene.
    StartScriptController& Menus() { return *StartScriptController::instance; }
    // Checks what shows now; the picture is kept as `file` where WICKSPIN_SCREENS names a folder.
    void Check(const std::string& file) {
        // Check runs no Tick of its own, so it sees the texts as the test wrote them, before a
        // game update could replace them. The trace puts the picture's name into a failure, since
        // one test calls Check many times.
        SCOPED_TRACE(file);
        const auto spills = frontend::TextOutsideItsBox(*renderer, engine, opened.window->letterbox());
        EXPECT_TRUE(spills.empty()) << frontend::Describe(spills);
        if (const char* folder = std::getenv("WICKSPIN_SCREENS")) {
            frontend::SavePng(renderer->CaptureFrame(), std::filesystem::path(folder) / (file + ".png"));
        }
    }
};

TEST_F(EveryScreen, the_opening_scene_its_forms_and_dialogs_keep_their_texts_in_their_boxes) {
    auto& menus = Menus();
    // SetUp has already signed a guest in, so the game mode screen is hidden here and the screens
    // that come before it are turned on by hand.
    menus.gameModeScreen->SetActive(false);
    Check("connecting");
    StartScriptController::SetChildLabel(*menus.firstscreen, 0, "Connection lost");
    Object(game::kTryAgainButton).SetActive(true);
    Check("connection-lost");
    menus.firstscreen->SetActive(false);
    menus.secondscreen->SetActive(true);
    Check("login-choices");
    Object("GuestButton").GetComponent<engine::Button>()->Press();
    game::ShowWarning(menus._guestwarning, game::GuestSignIn::kNoName);
    Check("guest-name");
    Object("StatusBack").GetComponent<engine::Button>()->Press();

    // secondscreen stays active until the three forms have been checked. Each form is turned off
    // before the next is turned on, so that their texts are not measured on top of one another.
    menus._signincreen->SetActive(true);
    menus._emailisignin->text = "someone.with.a.long.address@example.com";
    menus._passwordsignin->text = "a long password of many words";
    engine.SetSelected(&menus._emailisignin->gameObject());
    game::ShowWarning(menus._signinwarning, "Too many attempts. Try again in 15 minutes.");
    Check("sign-in");
    game::ShowLoader(menus._signloadbar, "LoggedIn!...");
    Check("sign-in-loader");
    menus._signincreen->SetActive(false);

    menus._signupScreen->SetActive(true);
    menus._nameInput->text = kLongName;
    game::ShowWarning(menus._warningDiag, "The name must have 1 to 64 characters");
    Check("sign-up");
    game::ShowLoader(menus._loadbarDiag, "Registered Succesfully!...");
    Check("sign-up-loader");
    menus._signupScreen->SetActive(false);

    menus._forpasswordscreen->SetActive(true);
    game::ShowWarning(menus._fgwarningDiag, "Please fill all the fields!...");
    Check("reset");
    game::ShowLoader(menus._fgloadbarDiag, "Check your e-mail to confirm the new password");
    Check("reset-loader");
    menus._forpasswordscreen->SetActive(false);
    menus.secondscreen->SetActive(false);

    menus.gameModeScreen->SetActive(true);
    Check("game-mode");
    Object("PlusButton").GetComponent<engine::Button>()->Press();
    Tick(0.1);
    // Written after the ticks, so that nothing the shop does during them can replace the long
    // message before it is measured.
    SetText("ShopMessage", "The shop cannot reach the server. Try again later.");
    Check("shop");
    Object("ShopDialog").SetActive(false);
    menus.insufficiantcoindiag->SetActive(true);
    Check("out-of-coins");
    menus.insufficiantcoindiag->SetActive(false);
    menus.ShowProfileDiagOnGameModeScreen();
    Tick(0.1);
    Check("profile");
    Object("ProfileDialog").SetActive(false);

    menus.roomStatus->SetActive(true);
    StartScriptController::SetChildLabel(menus.roomStatus->GetChild(0), 0, "Your opponent has already started this match.");
    Check("room-status");
    menus.roomStatus->SetActive(false);

    menus.tournamentScreen->SetActive(true);
    menus.tournamentLoadBar->SetActive(true);
    StartScriptController::SetChildLabel(*menus.tournamentLoadBar, 0,
                                         "Could not load the tournaments. Check the connection and try again.");
    menus.tournamentLoadBar->GetChild(1).SetActive(true);
    Check("tournament-load-failed");
}

TEST_F(EveryScreen, the_lobby_in_each_of_its_states_keeps_its_texts_in_their_boxes) {
    game::StaticString::tounamentname = "Champion League";
    Menus().SelectMode(0);
    Tick(3.5);
    // The lobby pointer taken next is used unchecked, so the test stops here if 3.5 seconds of
    // game time did not bring the menu scene.
    ASSERT_EQ(engine.ActiveSceneName(), game::kMenuScene);
    auto* lobby = game::GameConnection::instance.get();
    Check("lobby-waiting");
    // No second player joins the room: the loader text, the opponent's name and the banner are set
    // directly to show the lobby as it looks with two players.
    lobby->SetLoaderText("Player Connected !..Wait for opponent player to start the match");
    lobby->SetOpponentName(kLongName);
    lobby->ShowTournamentbanner->SetActive(true);
    SetText("TournamentBanner", "Champion League");
    Check("lobby-two-players");
    Tick(31);
    ASSERT_TRUE(Object(game::kPlayComputerButton).activeInHierarchy());
    Check("lobby-computer");
}

TEST_F(EveryScreen, the_match_its_markers_quit_question_and_results_keep_their_texts_in_their_boxes) {
    Menus().SelectMode(0);
    // The lobby offers the computer once its wait is over.
    const auto offered = [this] {
        const auto* button = engine.Find(game::kPlayComputerButton);
        return button && button->activeInHierarchy();
    };
    // Stops at the first step that offers the button, and gives up after about 40 seconds of game
    // time. The lobby test above finds the button after about 34.5 seconds (3.5 + 31), so the
    // limit leaves some room. Until the menu scene exists the search finds nothing, which counts
    // as not offered.
    for (double t = 0; t < 40 && !offered(); t += 0.05) engine.Tick(0.05);
    ASSERT_TRUE(offered()) << engine.ActiveSceneName();
    Object(game::kPlayComputerButton).GetComponent<engine::Button>()->Press();
    Tick(0.2);
    ASSERT_EQ(engine.ActiveSceneName(), game::kGameScene);
    Check("match-countdown");
    // These are the last ticks of this test. From here on no update runs, so the markers, scores
    // and names written below stay as set through each later Check.
    Tick(4);
    auto* ui = game::UIManager::_instance.get();
    auto* wheel = game::FortuneWheelManager::_instance.get();
    // A marker for every outcome, and the longest lines the innings writes.
    for (const auto& ball : game::kBallOutcomes) {
        auto& marker = engine.Instantiate(*ui->statics, *ui->Parentobject);
        marker.SetActive(true);
        marker.GetChild(1).GetComponent<engine::Text>()->text = std::string(ball.marker);
    }
    wheel->awaretext->text = "You have to bat first!...";
    wheel->targetscoretext->text = "Target : 36  /  Wickets : 6";
    ui->ScoreTextForMyPlayer->text = "Score :36/6";
    ui->Popuptext->text = "Wide-Ball";
    ui->Popuptext->gameObject().SetActive(true);
    wheel->myplayername->text = kLongName;
    wheel->opponentName->text = kLongName;
    Check("match");
    Object(game::kQuitButton).GetComponent<engine::Button>()->Press();
    Check("match-quit");
    Object(game::kQuitDialogName).SetActive(false);

    // Each row gives the picture's name, the panel to show, the message for that panel and the one
    // further popup element that goes with it.
    const struct {
        const char* file;
        std::size_t panel;
        const char* message;
        std::size_t way;
    } results[] = {
        {"result-league-win", game::UIManager::kWinPanel, "Congratulation you won the Match you ar qualify for Semifinals",
         game::UIManager::kSemifinalWay},
        {"result-league-loss", game::UIManager::kLossPanel, "Sorry you lose the match and you are eleminated this tournaments",
         game::UIManager::kExitElement},
        {"result-final-win", game::UIManager::kWinPanel, "WellDone you are the winner of this tournament",
         game::UIManager::kExitElement},
    };
    for (const auto& result : results) {
        ui->winlosspop->SetActive(true);
        // Sets each element in the range on or off, so nothing is left over from the row before.
        // In the second row kLossPanel and kExitElement go on, while kWinPanel and kSemifinalWay
        // from the first row go off. A panel or way outside kWinPanel to kFinalWay would not be
        // switched at all.
        for (std::size_t element = game::UIManager::kWinPanel; element <= game::UIManager::kFinalWay; ++element)
            ui->PopupElement(element).SetActive(element == result.panel || element == result.way);
        ui->PanelText(result.panel)->text = result.message;
        // The widest line of the popup: two sixteen-letter names with their scores. The first name
        // is made a std::string because two plain character pointers cannot be joined with +.
        ui->inningsText->text = std::string(kLongName) + " 36/6  \u00B7  " + kLongName + " 37/5";
        Check(result.file);
    }
}

} // namespace
} // namespace wickspin::app
