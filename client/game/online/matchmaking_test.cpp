// The login choices, matchmaking, the lobby and logout through the real scenes, with the room service
// inside the process.
#include <regex>

#include <gtest/gtest.h>

#include "client/engine/button.h"
#include "client/engine/engine.h"
#include "client/game/match/game_scene.h"
#include "client/game/match/match_exit.h"
#include "client/game/match/static_string.h"
#include "client/game/menu/login_scene.h"
#include "client/game/menu/start_script_controller.h"
#include "client/game/online/game_connection.h"
#include "client/game/online/login_manager.h"
#include "client/game/online/menu_scene.h"
#include "client/game/online/scene_names.h"
#include "client/game/platform/local_room.h"
#include "client/game/platform/services.h"
#include "client/game/tournament/tournament_sheduled.h"
#include "testsupport/client/device_thread.h"
#include "testsupport/client/menu_device.h"

namespace wickspin::game {
namespace {

// Ticks the devices frame by frame in lock-step, so the room service carries what each sends.
void TickTogether(std::initializer_list<MenuDevice*> devices, double seconds) {
    // Each pass gives every listed device one frame before any of them gets its next, in list
    // order. The loop runs about seconds / 0.05 passes, so 0.05 is a single frame and 10 is about
    // 200. Rounding in the running sum can add one more, so tests should leave slack and not count
    // on an exact frame.
    for (double t = 0; t < seconds; t += 0.05) {
        // A device is reached through its own Run because statics such as LoginManager::_instance
        // are thread_local: the same expression outside Run, or inside another device's Run, would
        // name a different object.
        for (auto* device : devices) device->Run([device] { device->engine().Tick(0.05); });
    }
}

TEST(LoginChoices, each_choice_is_found_by_its_name) {
    auto hub = std::make_shared<LocalRoomHub>();
    MenuDevice device(hub);
    device.Run([&] {
        // The lookup runs before the second screen is switched on, so a choice has to be findable
        // whether or not its screen is showing. EXPECT rather than ASSERT lets one run report
        // every missing name.
        for (const char* name : {"GuestButton", "SignInButton", "FacebookButton", "CreateAccountButton"}) {
            EXPECT_NE(device.engine().Find(name), nullptr) << name;
        }
        StartScriptController::instance->secondscreen->SetActive(true);
        auto* facebook = device.engine().Find("FacebookButton");
        // Inside a lambda a failed ASSERT returns from the lambda only, not from the test. It
        // protects the dereference below, but code placed after Run would still execute.
        ASSERT_NE(facebook, nullptr);
        EXPECT_TRUE(facebook->GetComponent<engine::Button>()->Press());
        EXPECT_EQ(LoginManager::_instance->logintypes, LoginTypes::Facebook);
    });
}

TEST(Matchmaking, rooms_are_named_by_mode_and_stage) {
    auto hub = std::make_shared<LocalRoomHub>();
    MenuDevice device(hub);
    device.Run([&] {
        // The hub is new and holds no rooms, so random matchmaking finds nothing to join and has
        // to create a room. That is the path whose name and log line are checked next.
        StartScriptController::instance->SelectMode(0);
        device.Tick(0.2);
        // The whole name must match, with a number from 0 to 9999 and no leading zeros: endings 0,
        // 42 and 9999 pass, while 007 and 10000 fail.
        EXPECT_TRUE(std::regex_match(Network().RoomName(), std::regex("RoomforRandomOption(0|[1-9][0-9]{0,3})")))
            << Network().RoomName();
        EXPECT_EQ(engine::Engine::Current().log().Count("No match foundCreating a new Room"), 1U);
        // The first room must be left before the tournament half, or the closing InRoom check
        // could not tell a refused join from a room still held.
        Network().LeaveRoom(false);
        device.Tick(0.2);

        // A tournament tap with no stage started joins nothing: it never takes the last room's name.
        StartScriptController::gameType = GameMode::TournamentMode;
        TournamentSheduled::_isleaguematchStart = true;
        TournamentSheduled::_isleaguematchOver = true;
        LoginManager::_instance->RandomRoomjoined();
        device.Tick(0.2);
        EXPECT_FALSE(Network().InRoom());
    });
}

TEST(Matchmaking, too_few_coins_show_the_dialog_and_join_nothing) {
    auto hub = std::make_shared<LocalRoomHub>();
    MenuDevice device(hub);
    device.Run([&] {
        // One coin below the limit, to pair with the 50 further down: together they fix the
        // comparison as "at least 50", which a test with round amounts would miss.
        StaticString::totalCoins = 49;
        StartScriptController::instance->SelectMode(0);
        device.Tick(0.2);
        EXPECT_TRUE(device.Shown("InsufficientCoins"));
        EXPECT_FALSE(Network().InRoom());
        // The chosen mode is kept even though matchmaking was refused, so code reading gameType
        // cannot take it as proof that a room was joined.
        EXPECT_EQ(StartScriptController::gameType, GameMode::RandomMode);
        StaticString::totalCoins = 50;
        StartScriptController::instance->SelectMode(0);
        device.Tick(0.2);
        EXPECT_TRUE(Network().InRoom()) << "exactly 50 is enough";
    });
}

TEST(Lobby, the_first_players_countdown_panel_hides_with_its_last_text_when_the_second_arrives) {
    auto hub = std::make_shared<LocalRoomHub>();
    MenuDevice first(hub);
    MenuDevice second(hub);
    first.Run([] { StartScriptController::instance->SelectMode(0); });
    // The lobby takes about 3 s to load, so after 10 s the first player is some 7 s into the
    // thirty-second wait and the countdown panel is showing.
    TickTogether({&first, &second}, 10);
    ASSERT_TRUE(first.Run([&] { return first.Shown("OpponentTimer"); }));
    second.Run([] { StartScriptController::instance->SelectMode(0); });
    const auto players = [&] { return first.Run([] { return Network().PlayerList().size(); }); };
    // Advances one frame at a time, for at most 100 frames (about 5 s), and stops as soon as the
    // first device counts two players. A longer step could run past that moment, and the text read
    // below has to be the one left when the second player arrived.
    for (int frame = 0; frame < 100 && players() < 2; ++frame) TickTogether({&first, &second}, 0.05);
    ASSERT_EQ(players(), 2U);
    const std::string last = first.Run([] { return GameConnection::instance->timertext->text; });
    EXPECT_TRUE(std::regex_match(last, std::regex("Estimate-time : [0-9]+ sec"))) << last;
    // Long past the thirty seconds, with both lobbies showing both players.
    TickTogether({&first, &second}, 40);
    ASSERT_TRUE(second.Run([&] { return second.Shown("StartMatchButton"); }));
    first.Run([&] {
        EXPECT_FALSE(first.Shown("OpponentTimer")) << "no count left standing beside the two names";
        // The same text 40 s later shows that the count stopped, not merely that its panel was
        // hidden while it ran on.
        EXPECT_EQ(GameConnection::instance->timertext->text, last);
        EXPECT_EQ(GameConnection::instance->OpponentName(), "Tester");
        // Some 50 s have passed since the first player chose the mode, well beyond the 33 s at
        // which the computer would have stepped in, so None shows that the arrival called it off.
        EXPECT_EQ(GameConnection::computermode, computer::None);
    });
}

// Leaving a match loads the opening scene in the next frame; the room's answers (left, and
// connected again) can come before it is built. The game mode screen shows all the same.
TEST(MatchExit, leaving_a_match_shows_the_game_mode_screen_when_the_room_answers_first) {
    auto hub = std::make_shared<LocalRoomHub>();
    MenuDevice device(hub);
    device.Run([&] {
        StartScriptController::instance->SelectMode(0);
        device.Tick(34); // the lobby after 3 s, the computer 30 s later
        ASSERT_TRUE(device.Shown("PlayComputerButton"));
        GameConnection::instance->onbuttonConnect();
        device.Tick(0.1);
        ASSERT_EQ(engine::Engine::Current().ActiveSceneName(), kGameScene);
        // This room service answers at once, before the frame that builds the opening scene.
        device.engine().Find(kMatchRootName)->GetComponent<MatchExit>()->LeaveMatchScene();
        device.Tick(0.1);
        EXPECT_EQ(engine::Engine::Current().ActiveSceneName(), kLoginScene);
        EXPECT_FALSE(Network().InRoom());
        EXPECT_TRUE(device.Shown("GameModeScreen"));
    });
}

// A button of the device's screens by name, pressed as the player would.
bool PressButton(MenuDevice& device, const std::string& name) {
    // A missing object, an object without a Button and a refused press all give false, so a
    // renamed button fails the caller's expectation instead of crashing. Call it inside the
    // device's Run.
    auto* object = device.engine().Find(name);
    auto* button = object ? object->GetComponent<engine::Button>() : nullptr;
    return button && button->Press();
}

TEST(LeaveLobby, leads_back_to_the_game_mode_screen_with_nothing_staked_and_the_other_waiting) {
    auto hub = std::make_shared<LocalRoomHub>();
    MenuDevice first(hub);
    MenuDevice second(hub);
    first.Run([] { StartScriptController::instance->SelectMode(0); });
    TickTogether({&first, &second}, 3.5);
    second.Run([] { StartScriptController::instance->SelectMode(0); });
    TickTogether({&first, &second}, 3.5);
    ASSERT_TRUE(second.Run([&] { return second.Shown(kStartMatchButton); }));
    second.Run([&] {
        EXPECT_TRUE(PressButton(second, kLeaveLobbyButton));
        // Only the leaving device is ticked here. The first one handles the departure later, in
        // the shared ticks after this block.
        second.Tick(0.2);
        EXPECT_EQ(engine::Engine::Current().ActiveSceneName(), kLoginScene);
        EXPECT_FALSE(Network().InRoom());
        EXPECT_TRUE(second.Shown(kGameModeScreen));
        EXPECT_EQ(engine::Engine::Current().Find(kLobbyRootName), nullptr);
        EXPECT_EQ(StaticString::totalCoins, 500) << "nothing staked";
        EXPECT_FALSE(engine::Engine::Current().prefs().HasKey("MatchPlayed"));
    });
    TickTogether({&first, &second}, 0.5);
    first.Run([&] {
        EXPECT_EQ(engine::Engine::Current().ActiveSceneName(), kMenuScene);
        EXPECT_EQ(GameConnection::instance->OpponentName(), "") << "the one who stays waits for another opponent";
    });
    // The lobby left before the computer took the place: the next lobby waits for a person again.
    first.Run([&] {
        EXPECT_TRUE(PressButton(first, kLeaveLobbyButton));
        first.Tick(0.2);
        StartScriptController::instance->SelectMode(0);
        first.Tick(3.5);
        // computermode is static and outlives the lobby object, so a value left by the previous
        // lobby would show up here. At 3.5 s the new lobby has only just opened and its own wait
        // is far from over.
        EXPECT_EQ(GameConnection::computermode, computer::None);
    });
}

TEST(QuitMatch, asks_first_counts_a_loss_and_the_opponent_wins_by_the_departure) {
    auto hub = std::make_shared<LocalRoomHub>();
    MenuDevice first(hub);
    MenuDevice second(hub);
    first.Run([] { StartScriptController::instance->SelectMode(0); });
    TickTogether({&first, &second}, 3.5);
    second.Run([] { StartScriptController::instance->SelectMode(0); });
    TickTogether({&first, &second}, 3.5);
    // Only the second player presses start, yet both devices must reach the match: the request
    // travels through the room, and the 5 s that follow leave time for the stakes and the scene
    // load.
    second.Run([&] { EXPECT_TRUE(PressButton(second, kStartMatchButton)); });
    TickTogether({&first, &second}, 5);
    second.Run([&] {
        ASSERT_EQ(engine::Engine::Current().ActiveSceneName(), kGameScene);
        EXPECT_TRUE(PressButton(second, kQuitButton));
        EXPECT_TRUE(second.Shown(kQuitDialogName)) << "it asks first";
        // The dialog is opened twice: staying must close it and leave the match running, and the
        // quit button must still work afterwards.
        EXPECT_TRUE(PressButton(second, "StayButton"));
        EXPECT_FALSE(second.Shown(kQuitDialogName));
        EXPECT_EQ(engine::Engine::Current().ActiveSceneName(), kGameScene) << "staying changes nothing";
        EXPECT_TRUE(PressButton(second, kQuitButton));
        EXPECT_TRUE(PressButton(second, kConfirmQuitButton));
        second.Tick(0.2);
        EXPECT_EQ(engine::Engine::Current().ActiveSceneName(), kLoginScene);
        EXPECT_FALSE(Network().InRoom());
        EXPECT_TRUE(second.Shown(kGameModeScreen));
        EXPECT_EQ(engine::Engine::Current().prefs().GetInt("loss"), 1) << "a match given up counts as lost";
    });
    TickTogether({&first, &second}, 0.5);
    first.Run([&] {
        // Each device has its own prefs, so the loss is read on the quitter and the win on the
        // other. The first player pressed nothing; the departure alone decides the match.
        EXPECT_EQ(engine::Engine::Current().prefs().GetInt("Win"), 1) << "the one who stays wins by the departure";
        EXPECT_TRUE(first.Shown("winlosspop"));
    });
}

TEST(Logout, from_the_lobby_clears_the_device_and_returns_to_the_login_choices) {
    auto hub = std::make_shared<LocalRoomHub>();
    MenuDevice device(hub);
    device.Run([&] {
        // Stored beforehand so that the HasKey check at the end proves a removal; without it the
        // key might simply never have existed.
        engine::Engine::Current().prefs().SetInt("MatchPlayed", 3);
        StartScriptController::instance->SelectMode(0);
        device.Tick(3.5);
        ASSERT_EQ(engine::Engine::Current().ActiveSceneName(), kMenuScene);
        GameConnection::instance->ShowProfileInfo();
        device.Tick(0.1);
        auto* panel = GameConnection::instance->Parent->GetChild(0).GetComponentInChildren<engine::Button>();
        ASSERT_NE(panel, nullptr);
        // The button is reached by position, first child of Parent and then its second child, so
        // reordering the profile panel's children breaks this lookup even if the names stay the
        // same.
        auto* logout = GameConnection::instance->Parent->GetChild(0).GetChild(1).FindChild("LogoutButton");
        ASSERT_NE(logout, nullptr);
        logout->GetComponent<engine::Button>()->Press();
        device.Tick(0.5);
        EXPECT_EQ(engine::Engine::Current().ActiveSceneName(), kLoginScene);
        EXPECT_FALSE(engine::Engine::Current().prefs().HasKey("MatchPlayed"));
        EXPECT_EQ(StartScriptController::gameType, GameMode::None);
        EXPECT_EQ(engine::Engine::Current().Find(kLobbyRootName), nullptr);
        // Logging out drops the connection on purpose. ExpectDisconnect exists for this case, and
        // without it the drop would be reported as a lost connection.
        EXPECT_FALSE(engine::Engine::Current().log().Contains("Connection lost", engine::Log::Level::Error));
        EXPECT_TRUE(device.Shown("LoginChoices")) << "no remembered sign-in: the choices";
        // The status text is the first child of FirstScreen. It shows that the device is connected
        // again after the logout, so the player can sign in without restarting.
        EXPECT_EQ(device.engine().Find("FirstScreen")->GetChild(0).GetComponent<engine::Text>()->text, "Connected Successfully");
    });
}

} // namespace
} // namespace wickspin::game
