// The league schedule screen: the eight places and the player's own button from the backend's player
// list, the clocks on a virtual local clock, the list asked for on each showing and every 10
// seconds, and the league match buttons starting matchmaking under the match's name.
#include <gtest/gtest.h>

#include "client/game/match/static_string.h"
#include "client/game/menu/start_script_controller.h"
#include "client/game/tournament/tournament_sheduled.h"
#include "testsupport/client/tournament_fixture.h"

namespace wickspin::app::testing {
namespace {

// Both the scripted answers and the request counts are keyed by this name, so a test that scripts
// another script's answer would still count zero requests here.
constexpr const char* kPlayers = "joined_tournament_user_list_api.php";

// An answer of `count` players "P0", "P1", ... with user ids "100", "101", ...; with `match_open`,
// each says so of its league match (an answer that does not say is drawn with eight places).
std::string Players(int count, const std::string& prefix = "P", const char* match_open = nullptr) {
    std::vector<std::string> elements;
    for (int i = 0; i < count; ++i) {
        elements.push_back(R"({"name":")" + prefix + std::to_string(i) + R"(","user_id":")" + std::to_string(100 + i) + '"' +
                           (match_open ? std::string(R"(,"match_open":")") + match_open + '"' : std::string()) + "}");
    }
    return DataAnswer(elements);
}

// Places count from 0 and matches from 1, two places to a match: place 5 gives 5 / 2 + 1 = 3,
// hence "ScheduleScreen/LeagueMatch3/Place5".
std::string PlacePath(int place) {
    return "ScheduleScreen/LeagueMatch" + std::to_string(place / 2 + 1) + "/Place" + std::to_string(place);
}
std::string ButtonPath(int match) {
    return "ScheduleScreen/LeagueMatch" + std::to_string(match) + "/PlayLeague" + std::to_string(match);
}

// The tournament id and game type must be set before the screen is shown, because showing it
// already sends the list request that carries the id. Callers read labels and request counts
// straight after this returns, so it ends by settling.
void ShowLeague(TournamentDevice& device, const std::string& tournament_id = "2") {
    device.Run([&] {
        game::StaticString::tournament_ID = tournament_id;
        game::StartScriptController::gameType = game::GameMode::TournamentMode;
    });
    // The league lies over the browser, which is shown with it.
    device.SetShown("TournamentScreen", true);
    device.SetShown("ScheduleScreen", true);
    device.Settle();
}

// The count runs over the device's whole life: hiding and showing the screen again adds to it and
// does not restart it.
std::size_t ListRequests(TournamentDevice& device) {
    return device.Run([&] { return device.web().To(kPlayers).size(); });
}

// The own place decides the button: places 0 to 7 give match place / 2 + 1, while a ninth player
// or one not in the list gets none. Each case has a fresh backend and device, so the log counts
// start from zero.
TEST(LeagueScreen, shows_the_places_and_only_the_players_own_league_button) {
    struct Case {
        const char* name;
        int players;
        int own_place; // -1: not in the list
        int own_match; // 1 to 4, 0: no button shown
        const char* pair_line;
    };
    const Case cases[] = {
        {"place 0", 8, 0, 1, "Position 0,1"}, {"place 1", 8, 1, 1, "Position 0,1"},  {"place 5", 8, 5, 3, "Position 4,5"},
        {"place 7", 8, 7, 4, "Position 6,7"}, {"place 8 of ten", 10, 8, 0, nullptr}, {"not listed", 8, -1, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedBackend scripted;
        scripted.Answer(kPlayers, 200, Players(c.players));
        // Place 5 signs in as user "105". The longest list here ends at id "109", so "999" matches
        // nobody.
        TournamentDevice device(scripted.base_url(), "Me", c.own_place >= 0 ? std::to_string(100 + c.own_place) : "999");
        ShowLeague(device);
        // Each answer is handled and logged in full, so the log checks below are multiples of this
        // number and not fixed counts.
        const std::size_t answers = ListRequests(device);
        ASSERT_EQ(answers, 2U) << "the first showing asks twice at once";
        for (int place = 0; place < 8; ++place) EXPECT_EQ(device.Label(PlacePath(place)), "P" + std::to_string(place));
        // An own_match of 0 equals none of the four numbers, so all four buttons are then expected
        // hidden.
        for (int match = 1; match <= 4; ++match) EXPECT_EQ(device.Shown(ButtonPath(match)), match == c.own_match) << match;
        EXPECT_EQ(device.CountLogged("Length of data" + std::to_string(c.players)), answers);
        // A new answer replaces the names and does not append: after two answers of eight players
        // there are 8, not 16. The list also keeps the players beyond the eighth, who get no place
        // on the screen.
        EXPECT_EQ(device.Run([] { return game::StartScriptController::Names.size(); }), static_cast<std::size_t>(c.players));
        if (c.own_place >= 0) {
            EXPECT_EQ(device.CountLogged("Player is Available On the    " + std::to_string(c.own_place) +
                                         "   position of the requiredNameList"),
                      answers);
        }
        // This holds only when whole messages are compared: "Position 0,1" also begins the two
        // lines counted below, and matching by prefix would find 2 + 2 + 6 = 10 of them for place
        // 0.
        if (c.pair_line) {
            EXPECT_EQ(device.CountLogged(c.pair_line), answers);
        }
        const bool first_pair = c.own_place == 0 || c.own_place == 1;
        EXPECT_EQ(device.CountLogged("Position 0,1  if condition"), first_pair ? answers : 0U);
        EXPECT_EQ(device.CountLogged("Position 0,1  else condition"), first_pair ? 3 * answers : 0U);
        if (c.own_match == 3) {
            device.Press(ButtonPath(3));
            device.Settle();
            EXPECT_EQ(device.Run([] { return game::TournamentSheduled::matchName; }), "ThirdLeaguematch");
            EXPECT_TRUE(device.Logged("Start league-match3"));
        }
    }
}

// User "101" is at place 1 in both lists, so the first match's button stays through the change.
// Only the places the new list covers are rewritten.
TEST(LeagueScreen, a_shorter_list_leaves_the_later_places_as_they_were) {
    ScriptedBackend scripted;
    scripted.Answer(kPlayers, 200, Players(8));
    TournamentDevice device(scripted.base_url(), "Me", "101");
    ShowLeague(device);
    // The names are taken from the body even though the HTTP status is 500.
    scripted.Answer(kPlayers, 500, Players(3, "New", "1")); // no code test on this list
    device.Advance(10.1);
    for (int place = 0; place < 3; ++place) EXPECT_EQ(device.Label(PlacePath(place)), "New" + std::to_string(place));
    for (int place = 3; place < 8; ++place) EXPECT_EQ(device.Label(PlacePath(place)), "P" + std::to_string(place));
    EXPECT_TRUE(device.Shown(ButtonPath(1)));

    // No list at all: nobody is found and the button stays as it was.
    scripted.Answer(kPlayers, 500, R"({"status":"0","message":"down"})");
    // The clock stands at 10.1 seconds since the showing, so ten more pass the poll at 20 and
    // fetch the answer without a list.
    device.Advance(10);
    EXPECT_TRUE(device.Run([] { return game::StartScriptController::userid.empty(); }));
    EXPECT_TRUE(device.Shown(ButtonPath(1)));
}

// The time left is cut down to whole seconds, not rounded: half a second past midnight leaves
// 23:59:59.5 and shows 23:59:59. Midnight itself shows 00:00:00, not 24:00:00.
TEST(LeagueScreen, the_clocks_count_down_to_local_midnight) {
    struct Case {
        game::LocalDateTime now;
        const char* shown;
    };
    const Case cases[] = {
        {{2024, 3, 1, 21, 15, 30, 0}, "Start in 02:44:30"}, {{2024, 3, 1, 23, 59, 59, 0}, "Start in 00:00:01"},
        {{2024, 3, 2, 0, 0, 0, 0}, "Start in 00:00:00"},    {{2024, 3, 2, 0, 0, 0, 500}, "Start in 23:59:59"},
        {{2024, 3, 1, 12, 0, 0, 999}, "Start in 11:59:59"}, {{2024, 3, 1, 23, 59, 59, 999}, "Start in 00:00:00"},
        {{2024, 3, 1, 0, 0, 1, 0}, "Start in 23:59:59"},
    };
    ScriptedBackend scripted;
    scripted.Answer(kPlayers, 200, Players(8));
    TournamentDevice device(scripted.base_url(), "Me", "100");
    ShowLeague(device);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        device.Run([&] { device.clock().now = c.now; });
        // This lets the screen redraw, and the expected text is for the time just set:
        // 23:59:59.999 moved on by 0.05 would be past midnight and show 23:59:59 instead of
        // 00:00:00.
        device.Advance(0.05);
        EXPECT_EQ(device.Label("ScheduleScreen/Clock"), c.shown);
        for (int match = 1; match <= 4; ++match)
            EXPECT_EQ(device.Label("ScheduleScreen/LeagueMatch" + std::to_string(match) + "/Clock"), c.shown);
    }
}

TEST(LeagueScreen, asks_for_the_list_on_each_showing_and_every_ten_seconds_while_shown) {
    ScriptedBackend scripted;
    scripted.Answer(kPlayers, 200, Players(8));
    TournamentDevice device(scripted.base_url(), "Me", "100");
    // An id other than the helper's default "2" shows that the request takes it from the game's
    // state.
    ShowLeague(device, "1");
    EXPECT_EQ(ListRequests(device), 2U);
    EXPECT_EQ(device.CountLogged("Called GetTournament List"), 1U);
    EXPECT_EQ(device.CountLogged("Calling Function In every 10 seconds"), 2U);
    const auto first = device.Run([&] { return device.web().To(kPlayers).front(); });
    ASSERT_EQ(first.form.size(), 1U);
    EXPECT_EQ(first.form[0], (std::pair<std::string, std::string>{"tournament_id", "1"}));

    struct Step {
        const char* what;
        double advance;
        int show; // 1 show, -1 hide, 0 leave
        std::size_t requests;
    };
    // The steps share one device, so their order matters and `requests` is the running total. From
    // 2 after the first showing, 9.9 seconds add nothing, 10.1 make it 3 and 20.1 make it 4. A
    // later showing asks once, not twice, and its poll follows ten seconds after.
    const Step steps[] = {
        {"just before the poll", 9.9, 0, 2}, {"the poll", 0.2, 0, 3},  {"the next poll", 10, 0, 4},    {"hidden", 0, -1, 4},
        {"no poll while hidden", 20, 0, 4},  {"shown again", 0, 1, 5}, {"the poll goes on", 10, 0, 6},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // The zero has to be skipped here, since `step.show > 0` would turn "leave" into a hide.
        if (step.show != 0) device.SetShown("ScheduleScreen", step.show > 0);
        device.Settle();
        device.Advance(step.advance);
        EXPECT_EQ(ListRequests(device), step.requests);
    }
    // One line for each of the two showings; the polls do not log it.
    EXPECT_EQ(device.CountLogged("Called GetTournament List"), 2U);
}

TEST(LeagueScreen, a_league_button_starts_matchmaking_under_the_league_matchs_name) {
    struct Case {
        int index;
        const char* match_name; // null: no matchmaking
        const char* line;
        bool own_match; // "Me" (user 100) holds place 0: only the first league match is his
    };
    // The names differ in the case of "match", and must be spelled as the game has them: the room
    // name is built from the match name. Indices 0 and 5 lie just outside the four matches.
    const Case cases[] = {
        {1, "FirstLeagueMatch", "Start league-match1", true},
        {2, "SecondLeaguematch", "Start league-match2", false},
        {3, "ThirdLeaguematch", "Start league-match3", false},
        {4, "FourthLeaguematch", "Start league-match4", false},
        {0, nullptr, nullptr, false},
        {5, nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        ScriptedBackend scripted;
        scripted.Answer(kPlayers, 200, Players(8));
        TournamentDevice device(scripted.base_url(), "Me", "100");
        ShowLeague(device);
        // Called directly because the screen shows this player only the first match's button, and
        // 0 and 5 have none.
        device.Run([&] { game::TournamentSheduled::instance->PlayLeagueMatch(c.index); });
        device.Advance(0.1);
        // The flag is expected for every index, even those that name no match.
        EXPECT_TRUE(device.Run([] { return game::TournamentSheduled::_isleaguematchStart; }));
        // A match meets only its scheduled pair: the room bears its name, tournament and places.
        EXPECT_EQ(device.Run([&] { return device.network().InRoom(); }), c.own_match);
        if (c.match_name) {
            EXPECT_EQ(device.Run([] { return game::TournamentSheduled::matchName; }), c.match_name);
            EXPECT_TRUE(device.Logged(c.line));
        }
        if (c.own_match) {
            // Match name, tournament "2" from ShowLeague, then the user ids at places 0 and 1:
            // "FirstLeagueMatch.2.100-101".
            EXPECT_EQ(device.Run([&] { return device.network().RoomName(); }), std::string(c.match_name) + ".2.100-101");
        }
    }
}

} // namespace
} // namespace wickspin::app::testing
