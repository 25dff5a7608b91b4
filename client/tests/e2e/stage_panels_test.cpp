// The semifinal and final schedule panels of the match scene: opened after a tournament match, their
// one list request, the removal of the objects the match kept alive, the join steps that record the
// player's match, and the start buttons that start matchmaking under the stage's match name.
#include <gtest/gtest.h>

#include "client/game/match/game_scene.h"
#include "client/game/match/static_string.h"
#include "client/game/menu/start_script_controller.h"
#include "client/game/online/login_manager.h"
#include "client/game/online/scene_names.h"
#include "client/game/platform/services.h"
#include "client/game/tournament/stage_panels.h"
#include "client/game/tournament/tournament_screens.h"
#include "client/game/tournament/tournament_sheduled.h"
#include "testsupport/client/tournament_fixture.h"

namespace wickspin::app::testing {
namespace {

// These names serve twice: to script the backend's answer and to pick out the requests the panel
// sent. They have to match the client's own spelling exactly.
constexpr const char* kSemifinalList = "semi_final_player_list_api.php";
constexpr const char* kFinalList = "final_player_list_api.php";

// `count` stage players "<prefix>0", ... with user ids from `first_id` and match rows from `first_row`;
// with `match_open`, each says so of its match.
std::string StagePlayers(int count, const std::string& prefix, int first_id, int first_row, const char* match_key,
                         const char* match_open = nullptr) {
    // With the arguments 2, "S", 200, 90, the semifinal key and "0", the second element is name
    // "S1", id "e1", player_id "201", match id "91" and match_open "0". Numbers are sent as
    // strings. When `match_open` is null the field is left out altogether, which is not the same
    // as sending "0".
    std::vector<std::string> elements;
    for (int i = 0; i < count; ++i) {
        elements.push_back(R"({"name":")" + prefix + std::to_string(i) + R"(","id":"e)" + std::to_string(i) +
                           R"(","player_id":")" + std::to_string(first_id + i) + R"(",")" + match_key + R"(":")" +
                           std::to_string(first_row + i) + '"' +
                           (match_open ? std::string(R"(,"match_open":")") + match_open + '"' : std::string()) + "}");
    }
    return DataAnswer(elements);
}

// A device in the match scene after a tournament match.
struct AfterAMatch {
    std::unique_ptr<TournamentDevice> device;

    // The player starts under the name "Me", which none of the lists contains. A nickname that
    // later reads "S0" or "F1" must therefore have come from the list.
    AfterAMatch(const std::string& base_url, const std::string& user_id) {
        device = std::make_unique<TournamentDevice>(base_url, "Me", user_id);
        device->EnterMatchScene();
    }
    bool Exists(const char* name) {
        return device->Run([&] { return device->engine().Find(name) != nullptr; });
    }
    // Gives null when the panel refuses to open. Settling afterwards lets the answer to the list
    // request arrive, so callers can read the labels at once.
    engine::GameObject* Open(bool final_match) {
        auto* panel = device->Run([&] { return final_match ? game::OpenFinalPanel() : game::OpenSemifinalPanel(); });
        device->Settle();
        return panel;
    }
    // The semifinal panel, after a league match won.
    engine::GameObject* OpenSemifinals();
};

// The semifinal panel opens when the league match has been both started and decided. The flags are
// static game state, so callers set them inside Run on a device that already exists.
void LeagueDecided() {
    game::TournamentSheduled::_isleaguematchStart = true;
    game::TournamentSheduled::_isleaguematchOver = true;
}

// Defined outside the struct because it needs LeagueDecided, which is declared after it.
engine::GameObject* AfterAMatch::OpenSemifinals() {
    device->Run(LeagueDecided);
    return Open(false);
}

TEST(StagePanels, the_semifinal_panel_waits_for_the_league_match_to_be_decided) {
    ScriptedBackend scripted;
    AfterAMatch match(scripted.base_url(), "200");
    // LeagueDecided was not called, so nothing may happen at all: no panel, no request, and the
    // objects of the match stay where they are.
    EXPECT_EQ(match.Open(false), nullptr);
    EXPECT_TRUE(match.device->Run([&] { return match.device->web().To(kSemifinalList).empty(); }));
    EXPECT_TRUE(match.Exists(game::kMatchRootName));
    auto* panels = match.device->Object(game::kStagePanelsRootName);
    ASSERT_NE(panels, nullptr);
    // Opening a panel makes a copy of its template under this root. A third child would mean that
    // a panel was built although the call returned null.
    EXPECT_EQ(match.device->Run([&] { return panels->childCount(); }), 2U) << "only the two templates";
}

TEST(StagePanels, a_panel_asks_for_its_list_once_and_removes_what_the_match_kept_alive) {
    struct Case {
        const char* name;
        bool final_match;
        const char* script;
    };
    // Each case gets its own backend and device, so the single request counted at the end belongs
    // to that panel alone.
    for (const auto& c : {Case{"semifinal", false, kSemifinalList}, Case{"final", true, kFinalList}}) {
        SCOPED_TRACE(c.name);
        ScriptedBackend scripted;
        scripted.Answer(c.script, 200, DataAnswer({}));
        AfterAMatch match(scripted.base_url(), "200");
        // Checked before the panel opens; otherwise an object that was missing from the start
        // would pass for one the panel had removed.
        for (const char* kept : {game::kWheelControllerName, game::kMatchRootName, game::kLobbyRootName}) {
            ASSERT_TRUE(match.Exists(kept)) << kept << " is there after a match";
        }
        match.device->Run(LeagueDecided);
        auto* panel = match.Open(c.final_match);
        ASSERT_NE(panel, nullptr);
        // Lets a moment of game time pass, so that removals which take effect after the current
        // step are complete before the names are looked up.
        match.device->Advance(0.05);
        for (const char* kept : {game::kWheelControllerName, game::kMatchRootName, game::kLobbyRootName}) {
            EXPECT_FALSE(match.Exists(kept)) << kept;
        }
        EXPECT_TRUE(match.device->Shown("", panel)) << "the panel is not among what was removed";
        // Hiding and showing the panel would send a second request if it asked each time it became
        // active. The count below has to stay at one.
        match.device->Run([&] { panel->SetActive(false); });
        match.device->Run([&] { panel->SetActive(true); });
        match.device->Advance(0.05);
        const auto sent = match.device->Run([&] { return match.device->web().To(c.script); });
        ASSERT_EQ(sent.size(), 1U) << "asked once, when first shown";
        // The whole form is compared, so an extra field would fail as well. The tournament is the
        // same "2" that stands in the names of the rooms further down.
        EXPECT_EQ(sent[0].form, (game::WebForm{{"tournament_id", "2"}}));
    }
}

TEST(StagePanels, the_semifinal_join_step_records_the_players_match_and_shows_its_button) {
    struct Case {
        const char* name;
        std::string user_id;
        const char* nickname; // null: unchanged
        const char* row;
        int button; // -1: none shown
        const char* position_line;
    };
    // The answer lists five players, S0 to S4, with user ids 200 to 204 and rows 90 to 94. Places
    // 0 and 1 play the first semifinal, 2 and 3 the second. Place 4 still gets its name and its
    // row, 94, but belongs to neither pair and sees no button. A player who is not listed keeps
    // what was there before.
    const Case cases[] = {
        {"place 0", "200", "S0", "90", 0, "Player id At Position 0,1 "},
        {"place 3", "203", "S3", "93", 1, "Player id At Position 2,3 "},
        {"place 4", "204", "S4", "94", -1, nullptr},
        {"not listed", "999", nullptr, "earlier", -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedBackend scripted;
        scripted.Answer(kSemifinalList, 200, StagePlayers(5, "S", 200, 90, "tbl_semii_final_match_id"));
        AfterAMatch match(scripted.base_url(), c.user_id);
        auto& device = *match.device;
        // The match id starts with a marker. It must survive for the player who is not listed and
        // be overwritten for the others.
        device.Run([] {
            LeagueDecided();
            game::StaticString::semifinalMatchID = "earlier";
        });
        auto* panel = match.Open(false);
        ASSERT_NE(panel, nullptr);
        for (int place = 0; place < 4; ++place) {
            // Two places share a match: place 3 gives 3 / 2 + 1 = 2, so its label is "Semifinal
            // 2/Player3". The number after "Player" runs on over both matches and does not start
            // again at 0.
            EXPECT_EQ(device.Label("Semifinal " + std::to_string(place / 2 + 1) + "/Player" + std::to_string(place), panel),
                      "S" + std::to_string(place));
        }
        // The list is still empty when this is logged; the five elements are counted next, and
        // then the loop line comes once for each of them.
        EXPECT_TRUE(device.Logged("SemifinalistId.Count0"));
        EXPECT_TRUE(device.Logged("Length of data5"));
        EXPECT_EQ(device.CountLogged("In List of loop"), 5U);
        // These are the name, id, user id and row of the element with index 2: 200 + 2 and 90 + 2.
        for (const char* value : {"S2", "e2", "202", "92"})
            EXPECT_TRUE(device.Logged(value)) << "each element's values are logged";
        EXPECT_EQ(device.Run([] { return game::StaticString::semifinalMatchID; }), c.row);
        EXPECT_EQ(device.Run([&] { return device.network().NickName(); }), c.nickname ? c.nickname : "Me");
        for (int button = 0; button < 2; ++button) {
            // With -1 the comparison is false for both buttons, so the case expects neither to
            // show.
            EXPECT_EQ(device.Shown("Semifinal " + std::to_string(button + 1) + "/Start" + std::to_string(button), panel),
                      button == c.button);
        }
        if (c.position_line) {
            EXPECT_TRUE(device.Logged(c.position_line));
        }
        // One case goes on to start the match, the one with the second button, so that an index
        // wrongly fixed at 0 would be noticed.
        if (c.button == 1) {
            device.Press("Semifinal 2/Start1", panel);
            device.Advance(0.1);
            EXPECT_TRUE(device.Logged("Click At INdec 1"));
            EXPECT_TRUE(device.Run([] { return game::TournamentSheduled::_IsSemifinalmatchStart; }));
            EXPECT_EQ(device.Run([] { return game::SheduledSemifinalMatches::matchName; }), "SecondSemifinal");
            // The room bears the match's name, the tournament and the match id (the scheduled pair only).
            EXPECT_EQ(device.Run([&] { return device.network().RoomName(); }).rfind("SecondSemifinal.2.", 0), 0U);
        }
    }
}

TEST(StagePanels, a_semifinal_index_other_than_the_two_matches_sets_the_flag_and_starts_nothing) {
    ScriptedBackend scripted;
    scripted.Answer(kSemifinalList, 200, StagePlayers(4, "S", 200, 90, "tbl_semii_final_match_id"));
    AfterAMatch match(scripted.base_url(), "200");
    match.device->Run(LeagueDecided);
    ASSERT_NE(match.Open(false), nullptr);
    // The valid indexes are 0 and 1, so 2 is the first one past them. The flag is set before the
    // index is looked at, and a caller cannot take it as proof that a match began.
    match.device->Run([] { game::SheduledSemifinalMatches::instance->PlaySemiFialMatch(2); });
    match.device->Advance(0.1);
    EXPECT_TRUE(match.device->Run([] { return game::TournamentSheduled::_IsSemifinalmatchStart; }));
    EXPECT_FALSE(match.device->Run([&] { return match.device->network().InRoom(); }));
}

TEST(StagePanels, the_final_join_step_records_the_final_and_its_button_starts_it) {
    ScriptedBackend scripted;
    // Two finalists: F0 is user 300 with row 80 and F1 is user 301 with row 81. The device plays
    // as 301, so the second element has to be the one that is found.
    scripted.Answer(kFinalList, 200, StagePlayers(2, "F", 300, 80, "tbl_final_match_id"));
    AfterAMatch match(scripted.base_url(), "301");
    auto& device = *match.device;
    // The state of a player who has come through both earlier stages, with the league and the
    // semifinal each started and decided.
    device.Run([] {
        LeagueDecided();
        game::TournamentSheduled::_IsSemifinalmatchStart = true;
        game::TournamentSheduled::_IsSemifinalmatchOver = true;
    });
    auto* panel = match.Open(true);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(device.Logged("Fianlist.Count0"));
    EXPECT_EQ(device.Label("The final/Player0", panel), "F0");
    EXPECT_EQ(device.Label("The final/Player1", panel), "F1");
    EXPECT_EQ(device.Run([] { return game::StaticString::finalMatchID; }), "81");
    EXPECT_EQ(device.Run([&] { return device.network().NickName(); }), "F1");
    // The final has a single match, so its button is Start0 even for the player at place 1.
    ASSERT_TRUE(device.Shown("The final/Start0", panel));
    device.Press("The final/Start0", panel);
    device.Advance(0.1);
    EXPECT_TRUE(device.Run([] { return game::TournamentSheduled::IsFinalmatchStart; }));
    EXPECT_TRUE(device.Logged("Start Finalmatch"));
    EXPECT_EQ(device.Run([] { return game::SheduledFinalMatch::matchName; }), "thefinalMatch");
    // Just the beginning of the room name is compared: the match name, then the tournament. What
    // follows the second dot is left open.
    EXPECT_EQ(device.Run([&] { return device.network().RoomName(); }).rfind("thefinalMatch.2.", 0), 0U);
}

TEST(StagePanels, a_panel_without_a_list_says_why_and_can_ask_again) {
    struct Case {
        const char* name;
        bool reachable;
        const char* status;
    };
    for (const auto& c : {Case{"unreachable", false, "Could not load the semifinals. Check the connection and try again."},
                          Case{"nobody yet", true, "The semifinals are not drawn yet."}}) {
        SCOPED_TRACE(c.name);
        ScriptedBackend scripted;
        // The empty list is scripted in both cases, but the unreachable device never gets it,
        // since it is pointed at another address.
        scripted.Answer(kSemifinalList, 200, DataAnswer({}));
        AfterAMatch match(c.reachable ? scripted.base_url() : kUnreachableBackend, "202");
        auto& device = *match.device;
        auto* panel = match.OpenSemifinals();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(device.Label(game::kStageStatusLabel, panel), c.status);
        EXPECT_TRUE(device.Shown(game::kStageRetryButton, panel));
        // The list's line is logged for an empty answer too, so its presence tells "nobody yet"
        // from a failed request.
        EXPECT_EQ(device.Logged("SemifinalistId.Count0"), c.reachable) << "a network failure ends before the list";

        scripted.Answer(kSemifinalList, 200, StagePlayers(4, "S", 200, 90, "tbl_semii_final_match_id"));
        // Points the running device at the working backend. The address is taken from the services
        // at each request, so pressing retry is enough and the panel need not be opened again.
        device.Run([&] { game::CurrentServices().api_base_url = scripted.base_url(); });
        device.Press(game::kStageRetryButton, panel);
        device.Settle();
        EXPECT_EQ(device.Label("Semifinal 2/Player2", panel), "S2");
        EXPECT_FALSE(device.Shown(game::kStageStatusLabel, panel));
        EXPECT_FALSE(device.Shown(game::kStageRetryButton, panel));
        // User 202 is at place 2 and so starts the second semifinal. This list has no match_open
        // field, and the button shows all the same: a missing field does not hold the match back.
        EXPECT_TRUE(device.Shown("Semifinal 2/Start1", panel));
        EXPECT_EQ(device.Run([] { return game::SheduledSemifinalMatches::instance->SemifinalistId.size(); }), 4U);
    }
}

// A win just played may not be recorded yet, and the other match feeding the player's may still be
// on: the panel says so and asks again on request, and what it asks again replaces what it held.
TEST(StagePanels, a_panel_until_the_players_match_is_ready_says_why_and_asking_again_replaces_the_list) {
    struct Case {
        const char* name;
        std::string first_answer;
        const char* status;
        bool start_shown;
    };
    // The player is user 202. A list of two ends at 201, so the player is missing from it; a list
    // of three has the player at place 2 with nobody at place 3. Both say match_open "0", yet the
    // words differ, because the first player has no match to wait for.
    for (const auto& c : {Case{"the win not recorded yet", StagePlayers(2, "S", 200, 90, "tbl_semii_final_match_id", "0"),
                               "You are not in the semifinals.", false},
                          Case{"the opponent still playing", StagePlayers(3, "S", 200, 90, "tbl_semii_final_match_id", "0"),
                               "Your opponent is still to be decided. Try again in a moment.", false}}) {
        SCOPED_TRACE(c.name);
        ScriptedBackend scripted;
        scripted.Answer(kSemifinalList, 200, c.first_answer);
        AfterAMatch match(scripted.base_url(), "202");
        auto& device = *match.device;
        auto* panel = match.OpenSemifinals();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(device.Label(game::kStageStatusLabel, panel), c.status);
        EXPECT_TRUE(device.Shown(game::kStageRetryButton, panel));
        EXPECT_EQ(device.Shown("Semifinal 2/Start1", panel), c.start_shown) << "no start before the opponent is known";

        // The complete list, now with match_open "1". The retry button is the way to get it, as
        // the panel does not ask again by itself when shown.
        scripted.Answer(kSemifinalList, 200, StagePlayers(4, "S", 200, 90, "tbl_semii_final_match_id", "1"));
        device.Press(game::kStageRetryButton, panel);
        device.Settle();
        EXPECT_FALSE(device.Shown(game::kStageStatusLabel, panel));
        EXPECT_FALSE(device.Shown(game::kStageRetryButton, panel));
        EXPECT_TRUE(device.Shown("Semifinal 2/Start1", panel));
        EXPECT_EQ(device.Label("Semifinal 2/Player3", panel), "S3");
        // Adding to the old list instead of replacing it would leave 2 + 4 = 6 or 3 + 4 = 7 ids
        // here, with the first ones repeated.
        EXPECT_EQ(device.Run([] { return game::SheduledSemifinalMatches::instance->SemifinalistplayerID; }),
                  (std::vector<std::string>{"200", "201", "202", "203"}))
            << "asked again, the list is replaced";
    }
}

// A stage's match is looked for from its panel, over the match scene: what the search has to say
// shows there, as the menus say it elsewhere.
TEST(StagePanels, a_match_that_cannot_be_joined_is_told_on_the_panel) {
    ScriptedBackend scripted;
    scripted.Answer(kSemifinalList, 200, StagePlayers(4, "S", 200, 90, "tbl_semii_final_match_id", "1"));
    AfterAMatch match(scripted.base_url(), "202");
    auto& device = *match.device;
    auto* panel = match.OpenSemifinals();
    ASSERT_NE(panel, nullptr);
    // The status has to be hidden first; otherwise the text found below could be left over from
    // loading the list.
    ASSERT_FALSE(device.Shown(game::kStageStatusLabel, panel));
    // Calls the network callback directly, so no second player or real closed room is needed. The
    // panel's words follow from the code, and the message passed along is not what the player
    // reads.
    device.Run([] { game::LoginManager::_instance->OnJoinRoomFailed(game::room_code::kRoomClosed, "the room is closed"); });
    EXPECT_TRUE(device.Shown(game::kStageStatusLabel, panel));
    EXPECT_EQ(device.Label(game::kStageStatusLabel, panel), "Your opponent has already started this match.");
}

TEST(StagePanels, the_menu_button_of_a_panel_goes_back_to_the_game_modes) {
    ScriptedBackend scripted;
    // An empty list is enough, since the menu button has to work whether or not there is a match
    // to start.
    scripted.Answer(kSemifinalList, 200, DataAnswer({}));
    AfterAMatch match(scripted.base_url(), "200");
    auto& device = *match.device;
    auto* panel = match.OpenSemifinals();
    ASSERT_NE(panel, nullptr);
    ASSERT_FALSE(device.Run([&] { return device.network().InRoom(); })) << "the decided match left its room";
    device.Press("Menu", panel);
    // Lets the change of scene finish before its name is read.
    device.Advance(0.2);
    // The game modes are a screen of the login scene, so the scene's name alone would not show
    // that the player is past the login. The screen is therefore checked as well.
    EXPECT_EQ(device.Run([&] { return device.engine().ActiveSceneName(); }), game::kLoginScene);
    EXPECT_TRUE(device.Shown("GameModeScreen"));
}

} // namespace
} // namespace wickspin::app::testing
