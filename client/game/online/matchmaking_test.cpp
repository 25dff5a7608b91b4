// Matchmaking and logout through the real scenes, with the room service inside the process.
#include <regex>

#include <gtest/gtest.h>

#include "client/engine/button.h"
#include "client/engine/engine.h"
#include "client/game/match/game_scene.h"
#include "client/game/match/static_string.h"
#include "client/game/menu/login_scene.h"
#include "client/game/menu/start_script_controller.h"
#include "client/game/online/game_connection.h"
#include "client/game/online/login_manager.h"
#include "client/game/online/menu_device.h"
#include "client/game/online/menu_scene.h"
#include "client/game/online/scene_names.h"
#include "client/game/platform/local_room.h"
#include "client/game/platform/services.h"
#include "client/game/tournament/tournament_sheduled.h"
#include "client/testsupport/device_thread.h"

namespace wickspin::game {
namespace {

TEST(Matchmaking, rooms_are_named_by_mode_and_stage) {
    auto hub = std::make_shared<LocalRoomHub>();
    MenuDevice device(hub);
    device.thread.Run([&] {
        StartScriptController::instance->SelectMode(0);
        device.Tick(0.2);
        EXPECT_TRUE(std::regex_match(Network().RoomName(), std::regex("RoomforRandomOption(0|[1-9][0-9]{0,3})"))) << Network().RoomName();
        EXPECT_EQ(engine::Engine::Current().log().Count("No match foundCreating a new Room"), 1U);
        Network().LeaveRoom(false);
        device.Tick(0.2);

        // A league match's room bears the league match's name.
        StartScriptController::gameType = GameMode::TournamentMode;
        TournamentSheduled::_isleaguematchStart = true;
        TournamentSheduled::matchName = "SecondLeaguematch";
        LoginManager::_instance->RandomRoomjoined();
        device.Tick(0.2);
        EXPECT_EQ(Network().RoomName(), "SecondLeaguematch");
        EXPECT_TRUE(engine::Engine::Current().log().Contains("On Room Created in LeagueMatch", engine::Log::Level::Error));
        Network().LeaveRoom(false);
        device.Tick(0.2);

        // With no stage started the previous name is used again.
        TournamentSheduled::_isleaguematchOver = true;
        LoginManager::_instance->RandomRoomjoined();
        device.Tick(0.2);
        EXPECT_EQ(Network().RoomName(), "SecondLeaguematch");
    });
}

TEST(Matchmaking, too_few_coins_show_the_dialog_and_join_nothing) {
    auto hub = std::make_shared<LocalRoomHub>();
    MenuDevice device(hub);
    device.thread.Run([&] {
        StaticString::totalCoins = 49;
        StartScriptController::instance->SelectMode(0);
        device.Tick(0.2);
        EXPECT_TRUE(device.Shown("InsufficientCoins"));
        EXPECT_FALSE(Network().InRoom());
        EXPECT_EQ(StartScriptController::gameType, GameMode::RandomMode);
        StaticString::totalCoins = 50;
        StartScriptController::instance->SelectMode(0);
        device.Tick(0.2);
        EXPECT_TRUE(Network().InRoom()) << "exactly 50 is enough";
    });
}

TEST(Logout, from_the_lobby_clears_the_device_and_returns_to_the_login_choices) {
    auto hub = std::make_shared<LocalRoomHub>();
    MenuDevice device(hub);
    device.thread.Run([&] {
        engine::Engine::Current().prefs().SetInt("MatchPlayed", 3);
        StartScriptController::instance->SelectMode(0);
        device.Tick(3.5);
        ASSERT_EQ(engine::Engine::Current().ActiveSceneName(), kMenuScene);
        GameConnection::instance->ShowProfileInfo();
        device.Tick(0.1);
        auto* panel = GameConnection::instance->Parent->GetChild(0).GetComponentInChildren<engine::Button>();
        ASSERT_NE(panel, nullptr);
        auto* logout = GameConnection::instance->Parent->GetChild(0).GetChild(1).FindChild("LogoutButton");
        ASSERT_NE(logout, nullptr);
        logout->GetComponent<engine::Button>()->Press();
        device.Tick(0.5);
        EXPECT_EQ(engine::Engine::Current().ActiveSceneName(), kLoginScene);
        EXPECT_FALSE(engine::Engine::Current().prefs().HasKey("MatchPlayed"));
        EXPECT_EQ(StartScriptController::gameType, GameMode::None);
        EXPECT_EQ(engine::Engine::Current().Find(kLobbyRootName), nullptr);
        EXPECT_FALSE(engine::Engine::Current().log().Contains("Connection lost", engine::Log::Level::Error));
        EXPECT_TRUE(device.Shown("LoginChoices")) << "no remembered sign-in: the choices";
        EXPECT_EQ(device.engine->Find("FirstScreen")->GetChild(0).GetComponent<engine::Text>()->text, "Connected Successfully");
    });
}

} // namespace
} // namespace wickspin::game
