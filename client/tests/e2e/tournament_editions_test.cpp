// A device of the real client against the real backend over HTTP, on SQLite and PostgreSQL, where
// an edition's state decides what the player may do: the league's Play only once the backend has
// drawn the league, a refused join-league that stops the match before any result, the history
// naming the champion as the backend sends it, and a second edition in the same run of the game.
#include <regex>

#include <gtest/gtest.h>

#include "client/game/match/static_string.h"
#include "client/game/match/ui_manager.h"
#include "client/game/online/menu_scene.h"
#include "client/game/tournament/tournament_sheduled.h"
#include "testsupport/client/tournament_fixture.h"
#include "testsupport/server/api_test_support.h"

namespace wickspin::app::testing {
namespace {

namespace backend = wickspin::api::testing;

constexpr const char* kPlayLeague1 = "ScheduleScreen/LeagueMatch1/PlayLeague1";
constexpr const char* kLeagueReport = "update_league_winner_in_semifinal_match_api.php";

class TournamentEditions : public ::testing::TestWithParam<backend::Engine> {
protected:
    void SetUp() override {
        auto settings = backend::test_settings(data_.path());
        if (!backend::place_database(GetParam(), settings, schema_)) GTEST_SKIP() << backend::no_postgres_message;
        config_.data_dir = data_.path();
        if (schema_) config_.file.insert("api", toml::table{{"database_url", schema_->url()}});
        api_ = std::make_unique<backend::RunningBackend>(settings);
    }

    [[nodiscard]] unsigned short port() const { return api_->port(); }
    std::unique_ptr<TournamentDevice> DeviceOf(const backend::SignedIn& player, const std::string& name) const {
        return std::make_unique<TournamentDevice>("http://127.0.0.1:" + std::to_string(port()) + "/api/", name, player.user_id,
                                                  player.token);
    }
    backend::SignedIn Joined(const std::string& name) {
        auto player = backend::sign_up_and_in(port(), name, name + "@example.org", "secret of " + name);
        const auto joined =
            backend::post_form(port(), "/api/joined_tournament_api.php",
                               {{"tournament_id", "1"}, {"user_id", player.user_id}, {"name", name}}, player.token);
        EXPECT_EQ(joined.json()["status"], "1") << joined.body;
        return player;
    }
    std::string Admin(const std::vector<std::string>& arguments) {
        const auto run = backend::run_admin_command(config_, arguments);
        EXPECT_EQ(run.code, 0) << run.err;
        return run.out;
    }
    // The operator closes the entries of the player's edition and settles its league match, its
    // semifinal and the final for the player: it is the champion.
    void MakeChampion(const backend::SignedIn& player) {
        Admin({"tournaments", "close", "1"});
        for (const std::string match : {"league 1", "semifinal 1", "final"}) {
            std::smatch id;
            const auto bracket = Admin({"tournaments", "bracket", "1"});
            ASSERT_TRUE(std::regex_search(bracket, id, std::regex("\n" + match + "\tid ([0-9]+)\t"))) << bracket;
            Admin({"tournaments", "decide", id[1], player.user_id});
        }
    }

    backend::ScratchDir data_;
    std::unique_ptr<backend::ScratchSchema> schema_;
    server::ServerConfig config_;
    std::unique_ptr<backend::RunningBackend> api_;
};

// From the game mode screen to the league screen of the edition my contests lists.
void EnterTheLeague(TournamentDevice& device) {
    device.SetShown("ScheduleScreen", false);
    device.Press("GameModeScreen/TournamentButton");
    device.Settle();
    device.Advance(3.05);
    device.Press("TournamentScreen/Tab0");
    device.Press("TournamentScreen/Tab1");
    device.Settle();
    device.Press("TournamentScreen/MyContests/Entries/Asia Cup");
    device.Settle();
    ASSERT_TRUE(device.Shown("ScheduleScreen"));
}

bool PopupShows(TournamentDevice& device, std::size_t element) {
    return device.Run([&] {
        auto* ui = game::UIManager::_instance.get();
        return ui && ui->winlosspop && ui->winlosspop->activeSelf() && ui->PopupElement(element).activeSelf();
    });
}

TEST_P(TournamentEditions, the_league_play_waits_until_the_backend_has_drawn_the_league) {
    const auto players = backend::join_players(port(), "1", "P", 7);
    auto device = DeviceOf(players[0], "P0");
    EnterTheLeague(*device);
    EXPECT_EQ(device->Label("ScheduleScreen/LeagueMatch4/Place6"), "P6");
    EXPECT_FALSE(device->Shown(kPlayLeague1)) << "seven of eight places: the pairs are not drawn";

    // A tap that comes anyway (a button shown before) names no room from a half-filled list.
    device->Run([] { game::TournamentSheduled::instance->PlayLeagueMatch(1); });
    device->Settle();
    EXPECT_FALSE(device->Run([&] { return device->network().InRoom(); }));
    EXPECT_EQ(device->Label("StatusPanel"), "The league starts when all eight places are taken.");

    backend::join_players(port(), "1", "Q", 1);
    device->Advance(10.1); // the list is asked for again
    ASSERT_TRUE(device->Shown(kPlayLeague1)) << "all eight places taken";
    device->Press(kPlayLeague1);
    device->Advance(0.5); // the places asked for, the room looked for and made
    EXPECT_TRUE(device->Run([&] { return device->network().RoomName().starts_with("FirstLeagueMatch.1."); }));
}

// The opponent never came and the player takes on the computer, but the opponent had already
// claimed the match against the computer itself: the backend refuses this player's match, so it
// stops at once with the backend's reason, and no result is shown or reported.
TEST_P(TournamentEditions, a_refused_join_league_stops_the_match_before_any_result) {
    const auto players = backend::join_players(port(), "1", "R", 8);
    const auto opponent_alone = backend::post_form(
        port(), "/api/joined_league_api.php",
        {{"league_name", "FirstLeagueMatch"}, {"tournament_id", "1"}, {"player1_id", players[1].user_id}, {"player2_id", "1"}},
        players[1].token);
    ASSERT_EQ(opponent_alone.json()["status"], "1") << opponent_alone.body;

    auto device = DeviceOf(players[0], "R0");
    EnterTheLeague(*device);
    device->Press(kPlayLeague1);
    device->Advance(33); // into the lobby, and its wait for the opponent
    ASSERT_TRUE(device->Shown(game::kPlayComputerButton));
    device->Press(game::kPlayComputerButton);
    device->Advance(5);

    EXPECT_TRUE(PopupShows(*device, game::UIManager::kLossPanel));
    EXPECT_FALSE(PopupShows(*device, game::UIManager::kWinPanel));
    EXPECT_TRUE(PopupShows(*device, game::UIManager::kExitElement));
    EXPECT_FALSE(PopupShows(*device, game::UIManager::kSemifinalWay));
    EXPECT_EQ(device->Run([] { return game::UIManager::_instance->PanelText(game::UIManager::kLossPanel)->text; }),
              "This match cannot be played: This match is being played against the computer");
    EXPECT_TRUE(device->Run([] { return game::StaticString::JoinleaguetableID.empty(); }));
    device->Advance(30);
    EXPECT_TRUE(device->Run([&] { return device->web().To(kLeagueReport).empty(); })) << "nothing to report";
}

TEST_P(TournamentEditions, the_history_tab_names_the_champion_the_backend_sends) {
    const auto hana = Joined("Hana");
    MakeChampion(hana);
    auto device = DeviceOf(hana, "Hana");
    device->Press("GameModeScreen/TournamentButton");
    device->Settle();
    device->Press("TournamentScreen/Tab2");
    device->Settle();
    const auto rows = device->Entries("TournamentScreen/History/Entries");
    ASSERT_EQ(rows.size(), 1U);
    const auto text = [&](std::size_t child) {
        return device->Run([&] { return rows[0]->GetChild(child).GetComponentInChildren<engine::Text>()->text; });
    };
    EXPECT_EQ(text(0), "Asia Cup, edition 1");
    EXPECT_EQ(text(1), "Won the tournament");
    EXPECT_EQ(text(2), "Champion: Hana");
}

// One run of the game: the player is champion of an edition, then joins the next one. Its league
// match must be playable, whatever the last edition's stages left behind.
TEST_P(TournamentEditions, a_second_edition_in_the_same_run_has_a_working_play) {
    const auto ida = Joined("Ida");
    auto device = DeviceOf(ida, "Ida");
    EnterTheLeague(*device);
    // What the three matches of the edition leave on the device.
    device->Run([] {
        for (bool* flag : {&game::TournamentSheduled::_isleaguematchStart, &game::TournamentSheduled::_isleaguematchOver,
                           &game::TournamentSheduled::_IsSemifinalmatchStart, &game::TournamentSheduled::_IsSemifinalmatchOver,
                           &game::TournamentSheduled::IsFinalmatchStart, &game::TournamentSheduled::_IsFinalMatchOver}) {
            *flag = true;
        }
        game::StaticString::finalMatchID = "earlier";
    });
    MakeChampion(ida);

    const auto joined = backend::post_form(port(), "/api/joined_tournament_api.php",
                                           {{"tournament_id", "1"}, {"user_id", ida.user_id}, {"name", "Ida"}}, ida.token);
    ASSERT_EQ(joined.json()["status"], "1") << joined.body;
    backend::join_players(port(), "1", "N", 7);
    EnterTheLeague(*device);
    EXPECT_EQ(device->Label("ScheduleScreen/LeagueMatch1/Place0"), "Ida");
    ASSERT_TRUE(device->Shown(kPlayLeague1));
    device->Press(kPlayLeague1);
    device->Advance(0.5);
    EXPECT_FALSE(device->Logged("no tournament match to play: no stage has started"));
    EXPECT_TRUE(device->Run([&] { return device->network().RoomName().starts_with("FirstLeagueMatch.1."); }));
    EXPECT_TRUE(device->Run([] { return game::StaticString::finalMatchID.empty(); })) << "the last edition's final is gone";
}

INSTANTIATE_TEST_SUITE_P(Engines, TournamentEditions, ::testing::Values(backend::Engine::sqlite, backend::Engine::postgres),
                         [](const auto& engine) { return backend::engine_name(engine.param); });

} // namespace
} // namespace wickspin::app::testing
