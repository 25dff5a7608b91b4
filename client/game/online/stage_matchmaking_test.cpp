// Matchmaking of tournament matches and the computer in an opponent's place, through the real
// scenes with the room service and the backend inside the process.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "client/engine/button.h"
#include "client/engine/engine.h"
#include "client/engine/text.h"
#include "client/game/match/fortune_wheel_manager.h"
#include "client/game/match/static_string.h"
#include "client/game/match/ui_manager.h"
#include "client/game/menu/start_script_controller.h"
#include "client/game/online/login_manager.h"
#include "client/game/online/menu_scene.h"
#include "client/game/platform/services.h"
#include "client/game/tournament/tournament_sheduled.h"
#include "testsupport/client/match_fixture.h"
#include "testsupport/client/menu_device.h"
#include "testsupport/client/scripted_web_client.h"

namespace wickspin::game {
namespace {

using testing::ScriptedRandom;
using namespace testing::sector;

// One entry of a league list. Neighbouring entries are the two sides of a match, so the order of a
// list decides who plays whom.
struct Place {
    std::string name, user_id;
};

// A signed-in player at the game mode screen, with a backend that lists `league` as the places of
// the tournament's league, drawn.
struct Player {
    MenuDevice device;
    ScriptedWebClient web;
    ScriptedRandom random;

    // Runs the task on this player's device and hands back its result. The players set the same
    // statics to different values, so game state must be read and written through here to be this
    // player's own.
    template <class F> auto Run(F&& task) -> decltype(task()) { return device.Run(std::forward<F>(task)); }

    Player(std::shared_ptr<LocalRoomHub> hub, const std::string& name, const std::string& user_id, const std::string& tournament,
           std::vector<Place> league)
        : device(std::move(hub)) {
        // The list is captured by value because the answer is called long after the constructor's
        // argument is gone. Requests for anything but the league list get an empty JSON object
        // with status 200.
        web.answer = [league](const ScriptedWebClient::Sent& request) {
            if (!request.url.ends_with("joined_tournament_user_list_api.php")) return WebAnswer{false, 200, "{}"};
            nlohmann::json data = nlohmann::json::array();
            for (const auto& place : league) {
                data.push_back({{"name", place.name}, {"user_id", place.user_id}, {"match_open", "1"}});
            }
            return WebAnswer{false, 200, nlohmann::json{{"status", "1"}, {"data", data}}.dump()};
        };
        // The name goes both to the room service and to the game's own static. The scripted random
        // source is left out here, so the lobby and the matches run on the device's usual one
        // until a test puts it in.
        Run([&] {
            Network().SetNickName(name);
            StaticString::playername = name;
            StaticString::user_ID = user_id;
            StaticString::tournament_ID = tournament;
            CurrentServices().web = &web;
            CurrentServices().api_base_url = "http://backend.test/api/";
        });
    }

    // The taps that start each kind of match.
    void PlayRandom() {
        Run([] { StartScriptController::instance->SelectMode(0); });
    }
    // Sets the statics that a tap on the schedule leaves behind, then starts matchmaking. Without
    // the started flag the same call ends in the "no tournament match" message, which a test below
    // relies on.
    void PlayLeague(const char* match_name) {
        Run([match_name] {
            StartScriptController::gameType = GameMode::TournamentMode;
            TournamentSheduled::_isleaguematchStart = true;
            TournamentSheduled::matchName = match_name;
            LoginManager::_instance->RandomRoomjoined();
        });
    }
    // The league is marked both started and over, which leaves the semifinal as the one stage that
    // is started but not over.
    void PlaySemifinal(const char* match_name, const std::string& match_id) {
        Run([&] {
            StartScriptController::gameType = GameMode::TournamentMode;
            TournamentSheduled::_isleaguematchStart = TournamentSheduled::_isleaguematchOver = true;
            TournamentSheduled::_IsSemifinalmatchStart = true;
            SheduledSemifinalMatches::matchName = match_name;
            StaticString::semifinalMatchID = match_id;
            LoginManager::_instance->RandomRoomForSemifinal();
        });
    }
    // Both earlier stages are marked started and over, so only the final is still to be played.
    // Its match name is fixed, and the match id alone tells one final from another within a
    // tournament.
    void PlayFinal(const std::string& match_id) {
        Run([&] {
            StartScriptController::gameType = GameMode::TournamentMode;
            TournamentSheduled::_isleaguematchStart = TournamentSheduled::_isleaguematchOver = true;
            TournamentSheduled::_IsSemifinalmatchStart = TournamentSheduled::_IsSemifinalmatchOver = true;
            TournamentSheduled::IsFinalmatchStart = true;
            SheduledFinalMatch::matchName = "thefinalMatch";
            StaticString::finalMatchID = match_id;
            LoginManager::_instance->RandomRoomForfinal();
        });
    }

    // An empty string means the player is in no room.
    std::string Room() {
        return Run([] { return Network().RoomName(); });
    }
    std::size_t Players() {
        return Run([] { return Network().PlayerList().size(); });
    }
    // Gives an empty string when the panel or its label does not exist. The text alone does not
    // prove that the player sees it, so visibility is checked separately with Shown.
    std::string Status() {
        return Run([this] {
            auto* panel = device.engine().Find("StatusPanel");
            auto* label = panel ? panel->GetComponentInChildren<engine::Text>() : nullptr;
            return label ? label->text : std::string();
        });
    }
    bool Shown(const char* name) {
        return Run([&] { return device.Shown(name); });
    }
    // A missing object ends only the lambda, not the calling test, which goes on with the failure
    // recorded under the button's name.
    void Press(const char* name) {
        Run([&] {
            auto* object = device.engine().Find(name);
            ASSERT_NE(object, nullptr) << name;
            EXPECT_TRUE(object->GetComponent<engine::Button>()->Press()) << name;
        });
    }
    // The join-league requests sent, each as its four fields in order.
    std::vector<WebForm> MatchJoins() {
        // The forms are copied out on the device, so the test can compare them after the task has
        // ended.
        return Run([this] {
            std::vector<WebForm> forms;
            for (const auto& request : web.To("joined_league_api.php")) forms.push_back(request.form);
            return forms;
        });
    }
};

// Ticks the devices frame by frame in lock-step, so the room service carries what each sends.
void TickTogether(const std::vector<Player*>& players, double seconds, const std::function<void()>& each_frame = {}) {
    // Half a second makes about ten frames of 0.05 s. Each player gets one frame before anyone
    // gets the next, so no device runs ahead of another and an answer can need a further frame to
    // arrive.
    for (double t = 0; t < seconds; t += 0.05) {
        for (auto* player : players) player->Run([player] { player->device.engine().Tick(0.05); });
        if (each_frame) each_frame();
    }
}

// Ann and Ben hold the first league match, Cid and Dee the second.
const std::vector<Place> kLeagueOne{{"Ann", "17"}, {"Ben", "42"}, {"Cid", "5"}, {"Dee", "6"}};
// The other tournament's first league match, with user ids that do not occur in the first list.
const std::vector<Place> kLeagueTwo{{"Eve", "99"}, {"Fay", "55"}};

TEST(StageMatchmaking, only_the_two_scheduled_players_meet_in_a_league_room) {
    auto hub = std::make_shared<LocalRoomHub>();
    Player ann(hub, "Ann", "17", "1", kLeagueOne);
    Player ben(hub, "Ben", "42", "1", kLeagueOne);
    Player cid(hub, "Cid", "5", "1", kLeagueOne);  // the same tournament, the next league match
    Player eve(hub, "Eve", "99", "2", kLeagueTwo); // the same slot of the other tournament
    Player rex(hub, "Rex", "", "", {});            // a random match
    const std::vector<Player*> all{&ann, &ben, &cid, &eve, &rex};
    // Ann comes first and alone, so hers is the only room when the others start and the one they
    // could wrongly end up in.
    ann.PlayLeague("FirstLeagueMatch");
    TickTogether(all, 0.5);
    // The name is made of the match name, tournament 1 and the ids of the two places in list
    // order. Ben must arrive at "17-42" as well, not "42-17", or the two would wait in separate
    // rooms.
    EXPECT_EQ(ann.Room(), "FirstLeagueMatch.1.17-42");
    // The creation line is written at error level, so the search has to ask for that level.
    EXPECT_TRUE(ann.Run(
        [] { return engine::Engine::Current().log().Contains("On Room Created in LeagueMatch", engine::Log::Level::Error); }));
    // Ann's room has a free place at this moment, so only its being unlisted keeps a random player
    // out of it.
    rex.PlayRandom();
    cid.PlayLeague("SecondLeaguematch");
    eve.PlayLeague("FirstLeagueMatch");
    TickTogether(all, 0.5);
    EXPECT_TRUE(rex.Room().starts_with("RoomforRandomOption")) << "random matchmaking never takes a tournament room";
    EXPECT_EQ(cid.Room(), "SecondLeaguematch.1.5-6");
    // Eve plays a match of the same name as Ann's. The tournament id and the two user ids are what
    // keep their rooms apart.
    EXPECT_EQ(eve.Room(), "FirstLeagueMatch.2.99-55");
    ben.PlayLeague("FirstLeagueMatch");
    TickTogether(all, 0.5);
    EXPECT_EQ(ben.Room(), ann.Room());
    EXPECT_EQ(ann.Players(), 2U);
    // The three players without an opponent must still be alone after Ben has joined Ann.
    for (auto* alone : {&cid, &eve, &rex}) EXPECT_EQ(alone->Players(), 1U) << alone->Room();
    // A tournament player never lands in an open random room either.
    Player fay(hub, "Fay", "55", "2", kLeagueTwo);
    // Rex's random room is open with a place free when Fay starts, yet she must pass it by and
    // join Eve.
    fay.PlayLeague("FirstLeagueMatch");
    // Only the players whose rooms matter from here on are ticked.
    TickTogether({&fay, &eve, &rex}, 0.5);
    EXPECT_EQ(fay.Room(), eve.Room());
    EXPECT_EQ(rex.Players(), 1U);
}

TEST(StageMatchmaking, two_scheduled_players_who_tap_at_once_meet) {
    auto hub = std::make_shared<LocalRoomHub>();
    Player ann(hub, "Ann", "17", "1", kLeagueOne);
    Player ben(hub, "Ben", "42", "1", kLeagueOne);
    // Both taps come before any shared frame, so each player may set out to make the room. The
    // room service lets only one creation of a name through, and the other player has to end up
    // joining that room.
    ann.PlayLeague("FirstLeagueMatch");
    ben.PlayLeague("FirstLeagueMatch");
    TickTogether({&ann, &ben}, 0.5);
    EXPECT_EQ(ann.Room(), "FirstLeagueMatch.1.17-42");
    EXPECT_EQ(ben.Room(), ann.Room());
    EXPECT_EQ(ann.Players(), 2U);
}

TEST(StageMatchmaking, a_semifinal_and_the_final_are_found_by_their_match_id) {
    auto hub = std::make_shared<LocalRoomHub>();
    // The league lists are empty on purpose: from the semifinal on, the room is found by the match
    // id without asking who holds which place.
    Player ann(hub, "Ann", "17", "1", {});
    Player ben(hub, "Ben", "42", "1", {});
    Player cid(hub, "Cid", "5", "1", {});
    ann.PlaySemifinal("FirstSemifinal", "31");
    TickTogether({&ann, &ben, &cid}, 0.5);
    // Cid's semifinal differs from Ann's in both its name and its id, so he must stay alone while
    // Ben, with the same name and id as Ann, joins her.
    cid.PlaySemifinal("SecondSemifinal", "32");
    ben.PlaySemifinal("FirstSemifinal", "31");
    TickTogether({&ann, &ben, &cid}, 0.5);
    EXPECT_EQ(ann.Room(), "FirstSemifinal.1.31");
    EXPECT_EQ(ben.Room(), ann.Room());
    EXPECT_EQ(cid.Room(), "SecondSemifinal.1.32");
    EXPECT_EQ(cid.Players(), 1U);

    // New players for the final, who tap in the same instant, so the case of two creations at once
    // is covered for this stage too.
    Player dee(hub, "Dee", "6", "1", {});
    Player eve(hub, "Eve", "7", "1", {});
    dee.PlayFinal("40");
    eve.PlayFinal("40");
    TickTogether({&dee, &eve}, 0.5);
    EXPECT_EQ(dee.Room(), "thefinalMatch.1.40");
    EXPECT_EQ(eve.Room(), dee.Room());
}

TEST(StageMatchmaking, without_a_match_of_ones_own_no_room_is_joined_and_the_player_is_told) {
    auto hub = std::make_shared<LocalRoomHub>();
    // One way of having no match to play, with the message expected for it. The name is more than
    // a label: the loop below picks the league list by it.
    struct Case {
        const char* name;
        std::function<void(Player&)> tap;
        const char* status;
    };
    const std::vector<Case> cases{
        {"no stage started",
         [](Player& p) {
             // Tournament mode is chosen but no stage flag is set, which is what sets this case
             // apart from PlayLeague.
             p.Run([] {
                 StartScriptController::gameType = GameMode::TournamentMode;
                 LoginManager::_instance->RandomRoomjoined();
             });
         },
         "You have no tournament match to play now."},
        {"a league match of two other players", [](Player& p) { p.PlayLeague("SecondLeaguematch"); },
         "Your match could not be found. Please try again."},
        {"a league the backend does not list", [](Player& p) { p.PlayLeague("FirstLeagueMatch"); },
         "Your match could not be found. Please try again."},
        {"a semifinal whose match id is not known", [](Player& p) { p.PlaySemifinal("FirstSemifinal", ""); },
         "Your match could not be found. Please try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the case whose name starts with "a league the" gets an empty list, so renaming that
        // case changes what it tests. The others get Ann's real league, in which
        // "SecondLeaguematch" belongs to 5 and 6 and not to her 17.
        Player ann(hub, "Ann", "17", "1", std::string(c.name).starts_with("a league the") ? std::vector<Place>{} : kLeagueOne);
        c.tap(ann);
        TickTogether({&ann}, 0.5);
        // Half a second is enough for matchmaking to give up. The player must be in no room and
        // must see the reason.
        EXPECT_EQ(ann.Room(), "");
        EXPECT_EQ(ann.Status(), c.status);
        EXPECT_TRUE(ann.Shown("StatusPanel"));
    }
}

TEST(StageMatchmaking, an_opponent_who_comes_after_the_computer_took_the_place_is_told_so) {
    auto hub = std::make_shared<LocalRoomHub>();
    Player ann(hub, "Ann", "17", "1", kLeagueOne);
    Player ben(hub, "Ben", "42", "1", kLeagueOne);
    ann.PlayLeague("FirstLeagueMatch");
    TickTogether({&ann, &ben}, 34); // the lobby after 3 s, the computer 30 s later
    // The button is only offered here and not pressed. Ben is turned away as soon as the computer
    // stands in, before Ann has chosen to play it.
    ASSERT_TRUE(ann.Shown(kPlayComputerButton));
    ben.PlayLeague("FirstLeagueMatch");
    TickTogether({&ann, &ben}, 0.5);
    EXPECT_EQ(ben.Room(), "");
    EXPECT_EQ(ben.Status(), "Your opponent has already started this match.");
    // Ben's attempt must leave Ann's room as it was.
    EXPECT_EQ(ann.Players(), 1U);
}

// Plays the match against the computer: it makes 15 (6, 6, 3, three dots), then the player's
// `chase` is bowled.
void PlayTheComputer(Player& player, const std::vector<int>& chase) {
    // The scripted source goes in only now, after the lobby, so that nothing before the match uses
    // up the six results queued for the computer.
    player.Run([&] {
        CurrentServices().random = &player.random;
        player.random.next = {Six, Six, Three, Dot, Dot, Dot};
    });
    // This waits 10 + 30 + 4.5 = 44.5 seconds, the middle part being five seconds for each of the
    // six balls.
    TickTogether({&player}, 10 + 6 * 5 + 4.5);
    // 6 + 6 + 3 makes 15, the score to beat. A failure here leaves only this helper, which is why
    // the caller wraps the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(player.Run([] { return StaticString::OpponentScore; }), 15);
    for (const int ball : chase) {
        // The result is queued just before the tap that uses it, so each ball gets the value meant
        // for it. The wait that follows lets the ball finish before the next tap.
        player.Run([&] {
            player.random.next = {ball};
            FortuneWheelManager::_instance->Btnplayclick();
        });
        TickTogether({&player}, 4.25);
    }
}

// A scheduled opponent who never comes: after the lobby's thirty seconds the player plays the
// computer; the backend is told the match is played against the computer ("1"), and its result is
// reported whoever wins.
TEST(ComputerInPlace, the_match_an_opponent_never_came_to_is_played_and_reported_as_against_the_computer) {
    // One stage and one outcome. The request that announces the match is the same for all stages,
    // while the result goes to a script of the stage's own.
    struct Case {
        const char* name;
        std::function<void(Player&)> tap;
        const char* match_name;
        const char* report_script;
        std::vector<int> chase;
        const char* winner;
    };
    const auto league = [](Player& p) { p.PlayLeague("FirstLeagueMatch"); };
    const auto semifinal = [](Player& p) { p.PlaySemifinal("FirstSemifinal", "31"); };
    const auto final_match = [](Player& p) { p.PlayFinal("40"); };
    // Six dots make 0 against 15, so the computer wins after all six balls.
    const std::vector<int> lose{Dot, Dot, Dot, Dot, Dot, Dot};
    // 6 + 6 + 4 makes 16, which passes 15 on the third ball, so no further balls are queued.
    const std::vector<int> win{Six, Six, Four};
    const std::vector<Case> cases{
        {"league lost", league, "FirstLeagueMatch", "update_league_winner_in_semifinal_match_api.php", lose, "1"},
        {"league won", league, "FirstLeagueMatch", "update_league_winner_in_semifinal_match_api.php", win, "17"},
        {"semifinal lost", semifinal, "FirstSemifinal", "update_semi_final_winner_in_final_match_api.php", lose, "1"},
        {"semifinal won", semifinal, "FirstSemifinal", "update_semi_final_winner_in_final_match_api.php", win, "17"},
        {"final lost", final_match, "thefinalMatch", "update_winner_in_final_match_api.php", lose, "1"},
        {"final won", final_match, "thefinalMatch", "update_winner_in_final_match_api.php", win, "17"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new hub for each case, so no room of an earlier case can be found under the same name.
        auto hub = std::make_shared<LocalRoomHub>();
        Player ann(hub, "Ann", "17", "1", kLeagueOne);
        c.tap(ann);
        // 34 seconds cover the lobby's opening after 3 s and the 30 s wait for the opponent.
        TickTogether({&ann}, 34);
        ASSERT_TRUE(ann.Shown(kPlayComputerButton));
        EXPECT_TRUE(ann.MatchJoins().empty()) << "nothing is told before the player chooses the computer";
        ann.Press(kPlayComputerButton);
        TickTogether({&ann}, 0.2);
        // The match is announced exactly once, with the computer's "1" as the second player. The
        // league_name field carries the match name for semifinals and finals as well.
        EXPECT_EQ(ann.MatchJoins(),
                  (std::vector<WebForm>{
                      {{"league_name", c.match_name}, {"tournament_id", "1"}, {"player1_id", "17"}, {"player2_id", "1"}}}));
        ASSERT_NO_FATAL_FAILURE(PlayTheComputer(ann, c.chase));
        const auto reports = ann.Run([&] { return ann.web.To(c.report_script); });
        // Exactly one report is expected, whether the player or the computer has won.
        ASSERT_EQ(reports.size(), 1U);
        // The winner is looked up by field name, so the check does not depend on where each
        // stage's script expects it. "17" is Ann and "1" the computer.
        const auto winner =
            std::find_if(reports[0].form.begin(), reports[0].form.end(), [](const auto& f) { return f.first == "winner_id"; });
        ASSERT_NE(winner, reports[0].form.end());
        EXPECT_EQ(winner->second, c.winner);
    }
}

// Two scheduled players who meet: both tell the backend they play each other, and the one report
// names one of them; the computer's "1" is never sent.
TEST(ComputerInPlace, two_players_who_meet_name_each_other_and_never_the_computer) {
    auto hub = std::make_shared<LocalRoomHub>();
    Player ann(hub, "Ann", "17", "1", kLeagueOne);
    Player ben(hub, "Ben", "42", "1", kLeagueOne);
    // Ann enters a second ahead of Ben, which makes her the master client and leaves the start
    // button to Ben.
    ann.PlayLeague("FirstLeagueMatch");
    TickTogether({&ann, &ben}, 1);
    ben.PlayLeague("FirstLeagueMatch");
    // Five seconds get both players past the 3 s before the lobby and well short of the 30 s after
    // which the computer would step in.
    TickTogether({&ann, &ben}, 5);
    ASSERT_TRUE(ben.Shown(kStartMatchButton));
    ben.Press(kStartMatchButton);
    TickTogether({&ann, &ben}, 0.5);
    EXPECT_EQ(ann.MatchJoins(),
              (std::vector<WebForm>{
                  {{"league_name", "FirstLeagueMatch"}, {"tournament_id", "1"}, {"player1_id", "17"}, {"player2_id", "42"}}}))
        << "the master client tells it too: it may be the one who stays";
    EXPECT_EQ(ben.MatchJoins(),
              (std::vector<WebForm>{
                  {{"league_name", "FirstLeagueMatch"}, {"tournament_id", "1"}, {"player1_id", "42"}, {"player2_id", "17"}}}));
    // Both press the spin button whenever it is offered, until both have decided.
    const auto decided = [](Player& p) {
        // False as well while the match scene has not created its manager, so the loop can ask
        // from the first round on.
        return p.Run([] { return FortuneWheelManager::_instance && FortuneWheelManager::_instance->matchDecided(); });
    };
    // The limit of 200 rounds of one second makes a match that never ends fail at the assertion
    // after the loop instead of hanging the test.
    for (int second = 0; second < 200 && !(decided(ann) && decided(ben)); ++second) {
        for (auto* p : {&ann, &ben}) {
            p->Run([] {
                // The manager or its button may not exist yet while scenes change, and the button
                // is pressed only when a real player could press it: visible and enabled.
                auto* ui = UIManager::_instance.get();
                auto* spin = ui ? ui->_playbutton.get() : nullptr;
                if (spin && spin->gameObject().activeInHierarchy() && spin->interactable) spin->Press();
            });
        }
        TickTogether({&ann, &ben}, 1);
    }
    ASSERT_TRUE(decided(ann) && decided(ben));
    std::vector<std::string> winners;
    for (auto* p : {&ann, &ben}) {
        p->Run([&] {
            // The winner is read by position, as the second field of the report, so a change in
            // the order of the fields breaks this check.
            for (const auto& request : p->web.To("update_league_winner_in_semifinal_match_api.php"))
                winners.push_back(request.form[1].second);
            // A league result must not also go out as a semifinal result.
            EXPECT_TRUE(p->web.To("update_semi_final_winner_in_final_match_api.php").empty());
        });
    }
    ASSERT_EQ(winners.size(), 1U) << "one report, from the first batter";
    // The balls are not scripted in this test, so either player may win and both ids are accepted.
    EXPECT_TRUE(winners[0] == "17" || winners[0] == "42") << winners[0];
    // With one report in total, finding it at Ben also proves that Ann sent none.
    EXPECT_EQ(ben.Run([&] { return ben.web.To("update_league_winner_in_semifinal_match_api.php").size(); }), 1U)
        << "the first batter is the one who reports";
}

} // namespace
} // namespace wickspin::game
