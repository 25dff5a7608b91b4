// The tournament browser of the opening scene: the list with its load bar, joining, the player's
// own tournaments, the history tab and the way home, against the real backend on loopback and a
// scripted one for exact answers, on a virtual clock.
#include <gtest/gtest.h>

#include "client/engine/button.h"
#include "client/game/match/static_string.h"
#include "client/game/platform/services.h"
#include "client/game/tournament/tournament_mode.h"
#include "testsupport/client/tournament_fixture.h"
#include "testsupport/server/api_test_support.h"

namespace wickspin::app::testing {
namespace {

namespace backend = wickspin::api::testing;

// These names serve twice: ScriptedBackend::Answer takes one to set the reply for that script, and
// web().To() takes the same one to pick out the requests sent to it.
constexpr const char* kList = "tournament_list_api.php";
constexpr const char* kJoin = "joined_tournament_api.php";
constexpr const char* kMine = "joined_tournament_list_api.php";
// Paths of scene objects, written from the screen downwards. Tests lengthen them to reach
// children, as with kLoadBar + "/TryAgain".
constexpr const char* kLoadBar = "TournamentScreen/LoadBar";
constexpr const char* kEntries = "TournamentScreen/TournamentList/Entries";
constexpr const char* kContests = "TournamentScreen/MyContests/Entries";

// One element of the tournament list; `status` is the JSON of "tournament_status", none when empty.
std::string Listing(const std::string& id, const std::string& name, const std::string& fee, const std::string& date,
                    const std::string& status = R"("1")") {
    // Values are pasted in without escaping, so a quote or backslash in a name would break the
    // JSON. Id, name, fee and date get their quotes here, but status goes in raw and must bring
    // its own: R"("2")" gives the string "2", plain 2 gives a number, and an empty status leaves
    // the key out altogether.
    std::string element = R"({"tbl_tournament_id":")" + id + R"(","tournament_name":")" + name + R"(","entry_fees":")" + fee +
                          R"(","start_date":")" + date + "\"";
    if (!status.empty()) element += R"(,"tournament_status":)" + status;
    return element + "}";
}

// Several tests lean on these exact values: joining Champion League must send id 2 and keep the
// date 2024-05-01, and my contests takes the fees 100 and 200 from here when its own answer has
// none.
const std::string kTwoTournaments =
    DataAnswer({Listing("1", "Asia Cup", "100", "2024-04-01"), Listing("2", "Champion League", "200", "2024-05-01")});

// Opens the browser from the game mode screen and waits out the load bar.
void OpenAndLoad(TournamentDevice& device) {
    device.Press("GameModeScreen/TournamentButton");
    device.Settle();
    // The load bar's time counts from the answer, so Settle has to bring the answer in first. 3.05
    // s is the sum of the steps in the load bar test (1.95 + 0.1 + 0.9 + 0.1), the first checked
    // moment at which the bar is gone and the entries are there.
    device.Advance(3.05);
}

std::string ChildText(TournamentDevice& device, engine::GameObject* object, std::size_t child) {
    return device.Run([&] {
        auto* text = object->GetChild(child).GetComponentInChildren<engine::Text>();
        return text ? text->text : std::string("<none>");
    });
}

// The names keep the order of the entries and any repeats, so comparing the result with a vector
// checks count, order and duplicates at once.
std::vector<std::string> Names(TournamentDevice& device, const std::vector<engine::GameObject*>& entries) {
    std::vector<std::string> names;
    for (auto* entry : entries) names.push_back(device.Run([&] { return entry->name(); }));
    return names;
}

// Joins the fields as name=value with "&" between them and no percent-encoding, for example
// "tournament_id=2&user_id=22&name=Ben". Comparing the whole string also catches an extra or
// missing field.
std::string Form(const RecordingWebClient::Sent& sent) {
    std::string text;
    for (const auto& [name, value] : sent.form) text += (text.empty() ? "" : "&") + name + "=" + value;
    return text;
}

TEST(TournamentBrowser, the_list_shows_after_the_load_bar_and_marks_only_a_full_tournament) {
    ScriptedBackend scripted;
    // Each listing carries the status in another form: the strings "2", "1", "0" and the empty
    // string, no key at all, and the bare number 2. Only the string "2" is expected to mean full;
    // the number 2 stays open like the rest.
    scripted.Answer(
        kList, 200,
        DataAnswer({Listing("1", "Asia Cup", "100", "2024-04-01", R"("2")"), Listing("2", "Champion League", "200", "2024-05-01"),
                    Listing("3", "Zero Cup", "50", "", R"("0")"), Listing("4", "Blank Cup", "50", "", R"("")"),
                    Listing("5", "Unmarked Cup", "50", "", ""), Listing("6", "Number Cup", "50", "", "2")}));
    TournamentDevice device(scripted.base_url(), "Asha", "11");
    device.Press("GameModeScreen/TournamentButton");
    device.Settle();
    // An assertion that ends the test, because front() on the next line needs at least one
    // recorded request.
    ASSERT_EQ(device.Run([&] { return device.web().To(kList).size(); }), 1U);
    const auto sent = device.Run([&] { return device.web().To(kList).front(); });
    EXPECT_EQ(sent.method, "GET");
    EXPECT_TRUE(sent.form.empty());

    // `after` is the step since the previous moment, not a time of its own. The rows fall at 0,
    // 1.95, 2.05, 2.95 and 3.05 s, so one pair brackets the change of text at about 2 s and the
    // next brackets the end of the bar at about 3 s.
    struct Moment {
        double after;
        bool bar_shown;
        const char* bar_text;
        std::size_t entries;
    };
    const Moment moments[] = {
        {0, true, "Loading tournaments!...", 0},
        {1.95, true, "Loading tournaments!...", 0},
        {0.1, true, "Tournaments loaded Successfully", 0},
        {0.9, true, "Tournaments loaded Successfully", 0},
        {0.1, false, "", 6},
    };
    double at = 0;
    for (const auto& moment : moments) {
        device.Advance(moment.after);
        at += moment.after;
        SCOPED_TRACE("at " + std::to_string(at) + " s after the answer");
        EXPECT_EQ(device.Shown(kLoadBar), moment.bar_shown);
        EXPECT_EQ(device.Label(kLoadBar), moment.bar_text);
        // The answer has already arrived at the first moment, yet no entry may appear while the
        // bar is still up; all six come together when it goes.
        EXPECT_EQ(device.Entries(kEntries).size(), moment.entries);
    }

    struct Expected {
        const char* name;
        const char* fee;
        bool full;
    };
    const Expected expected[] = {
        {"Asia Cup", "Entry fee : 100Coins", true},     {"Champion League", "Entry fee : 200Coins", false},
        {"Zero Cup", "Entry fee : 50Coins", false},     {"Blank Cup", "Entry fee : 50Coins", false},
        {"Unmarked Cup", "Entry fee : 50Coins", false}, {"Number Cup", "Entry fee : 50Coins", false}};
    const auto entries = device.Entries(kEntries);
    // Stops here on a wrong count, since the loop uses the same index for both arrays.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        auto* entry = entries[i];
        EXPECT_EQ(device.Run([&] { return entry->name(); }), expected[i].name);
        // The children of an entry are read by position: 0 is the name, 2 the fee, 3 an object
        // shown only while the tournament is open, and 4 the status. Reordering them in the scene
        // breaks these checks.
        EXPECT_EQ(ChildText(device, entry, 0), expected[i].name);
        EXPECT_EQ(ChildText(device, entry, 2), expected[i].fee);
        EXPECT_EQ(ChildText(device, entry, 4), expected[i].full ? "Status :Entry-full" : "Status :Open");
        EXPECT_EQ(device.Run([&] { return entry->GetComponent<engine::Button>()->interactable; }), !expected[i].full);
        EXPECT_EQ(device.Run([&] { return entry->GetChild(3).activeSelf(); }), !expected[i].full);
        // A full entry must have no listener at all, not just a disabled button, so nothing is
        // left to run if the button is ever made interactable again.
        EXPECT_EQ(device.Run([&] { return entry->GetComponent<engine::Button>()->listener_count(); }),
                  expected[i].full ? 0U : 1U);
    }
    // A full tournament cannot be tapped into a join.
    device.Press("Asia Cup");
    // Gives a join sent by mistake the time to go out and be recorded before the check for none.
    device.Settle();
    EXPECT_TRUE(device.Run([&] { return device.web().To(kJoin).empty(); }));
}

TEST(TournamentBrowser, a_second_load_replaces_the_entries_and_one_tap_joins_once_on_the_backend) {
    // Declared before the backend that is set up on its path, so it is destroyed after it; the
    // device comes last and goes first.
    backend::ScratchDir data;
    backend::RunningBackend api(backend::test_settings(data.path()));
    const auto asha = backend::sign_up_and_in(api.port(), "Asha", "asha@example.com", "long enough secret");
    // Unlike the scripted tests, this device carries the user id and token of an account that was
    // really signed up, as the real backend answers here.
    TournamentDevice device("http://127.0.0.1:" + std::to_string(api.port()) + "/api/", "Asha", asha.user_id, asha.token);
    OpenAndLoad(device);
    ASSERT_EQ(Names(device, device.Entries(kEntries)), (std::vector<std::string>{"Asia Cup", "Champion League"}));

    // Shown again without the way home: the list is asked for again and replaces what was listed.
    device.SetShown("TournamentScreen", false);
    OpenAndLoad(device);
    EXPECT_EQ(device.Run([&] { return device.web().To(kList).size(); }), 2U);
    const auto entries = device.Entries(kEntries);
    // Two loads have run by now, so appending instead of replacing would list four names.
    ASSERT_EQ(Names(device, entries), (std::vector<std::string>{"Asia Cup", "Champion League"}));
    // One listener on each button is what makes one tap send one join. If a second load hooked up
    // a button again, the count would be 2 and the tap below would send two requests.
    for (auto* entry : entries)
        EXPECT_EQ(device.Run([&] { return entry->GetComponent<engine::Button>()->listener_count(); }), 1U);
    // The names the game keeps beside the visible entries must be replaced too, not grow to four.
    EXPECT_EQ(device.Run([] { return game::TournamentMode::instance->tournament_name.size(); }), 2U);

    device.Press("Asia Cup");
    // Looked at before Settle, while the join is still unanswered; once it has settled, Progress
    // must have given way to Result.
    EXPECT_TRUE(device.Shown("JoinDialog/Card/Progress"));
    EXPECT_EQ(device.Label("JoinDialog/Card/Progress"), "Joining Asia Cup...");
    device.Settle();
    const auto joins = device.Run([&] { return device.web().To(kJoin); });
    ASSERT_EQ(joins.size(), 1U) << "one tap, one join request";
    EXPECT_EQ(Form(joins[0]), "tournament_id=1&user_id=" + asha.user_id + "&name=Asha");
    EXPECT_TRUE(device.Shown("JoinDialog/Card/Result"));
    EXPECT_FALSE(device.Shown("JoinDialog/Card/Progress"));
    EXPECT_EQ(device.Label("JoinDialog/Card/Result"), "Tournament joined successfully");
    EXPECT_TRUE(device.Logged("statusTournament joined successfully"));
    EXPECT_EQ(device.Run([] { return game::StaticString::tournament_ID; }), "1");
    EXPECT_EQ(device.Run([] { return game::StaticString::tounamentname; }), "Asia Cup");
    device.Press("JoinDialog/Card/Result/Close");
    EXPECT_FALSE(device.Shown("JoinDialog"));

    // The joined tournament is the one my contests lists, and entering it opens its league.
    device.Press("TournamentScreen/Tab1");
    device.Settle();
    const auto contests = device.Entries(kContests);
    ASSERT_EQ(Names(device, contests), (std::vector<std::string>{"Asia Cup"}));
    EXPECT_EQ(ChildText(device, contests[0], 2), "Entry fee : 100Coins");
    device.Press("TournamentScreen/MyContests/Entries/Asia Cup");
    device.Settle();
    EXPECT_TRUE(device.Shown("ScheduleScreen"));
    EXPECT_TRUE(device.Shown("ScheduleScreen/TournamentNameDialog"));
    EXPECT_EQ(device.Label("ScheduleScreen/TournamentNameDialog/Name"), "Asia Cup");
    EXPECT_EQ(device.Label("ScheduleScreen/LeagueMatch1/Place0"), "Asha");
    EXPECT_FALSE(device.Shown("ScheduleScreen/LeagueMatch1/PlayLeague1")) << "one player: the league is not drawn yet";
    // Match 1 was checked just above, so the loop covers the rest. The number occurs twice in each
    // path, for example LeagueMatch2/PlayLeague2.
    for (int match = 2; match <= 4; ++match) {
        const auto name = "ScheduleScreen/LeagueMatch" + std::to_string(match) + "/PlayLeague" + std::to_string(match);
        EXPECT_FALSE(device.Shown(name)) << name;
    }
}

TEST(TournamentBrowser, the_join_dialog_ends_on_what_the_backend_said) {
    struct Case {
        const char* name;
        unsigned status; // 0: the backend cannot be reached
        const char* body;
        const char* result;
    };
    // With status 200 the dialog repeats the backend's message, even when the JSON status is "0".
    // With 403 the message "Sign in first" is not passed on and a fixed text stands in its place,
    // and an unreachable backend has a text of its own.
    const Case cases[] = {
        {"joined", 200, R"({"status":"1","message":"Tournament joined successfully"})", "Tournament joined successfully"},
        {"full by now", 200, R"({"status":"0","message":"This tournament is full"})", "This tournament is full"},
        {"refused", 403, R"({"status":"0","message":"Sign in first"})", "The tournament could not be joined."},
        {"unreachable", 0, "", "Could not reach the server. Please try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedBackend scripted;
        scripted.Answer(kList, 200, kTwoTournaments);
        scripted.Answer(kJoin, c.status, c.body);
        TournamentDevice device(scripted.base_url(), "Ben", "22");
        OpenAndLoad(device);
        // The address changes only after the list has loaded, because there would otherwise be no
        // entry to press. The answer scripted for status 0 is therefore not asked for.
        if (c.status == 0) device.Run([] { game::CurrentServices().api_base_url = kUnreachableBackend; });
        device.Press("Champion League");
        device.Settle();
        EXPECT_EQ(device.Label("JoinDialog/Card/Result"), c.result);
        EXPECT_TRUE(device.Shown("JoinDialog/Card/Result"));
        const auto joins = device.Run([&] { return device.web().To(kJoin); });
        // The request is recorded as sent even when nothing can answer it, so the same count and
        // form hold for all four cases.
        ASSERT_EQ(joins.size(), 1U);
        EXPECT_EQ(Form(joins[0]), "tournament_id=2&user_id=22&name=Ben");
        // The chosen id and start date stay set however the join ended, refused and unreachable
        // included.
        EXPECT_EQ(device.Run([] { return game::StaticString::tournament_ID; }), "2");
        EXPECT_EQ(device.Run([] { return game::StaticString::tournament_StartDate; }), "2024-05-01");
    }
}

TEST(TournamentBrowser, an_entry_the_game_does_not_know_is_listed_but_joins_nothing) {
    ScriptedBackend scripted;
    scripted.Answer(kList, 200,
                    DataAnswer({Listing("1", "Asia Cup", "100", "2024-04-01"), Listing("7", "Weekend Cup", "10", "")}));
    TournamentDevice device(scripted.base_url(), "Cara", "33");
    OpenAndLoad(device);
    device.Press("Weekend Cup");
    device.Settle();
    EXPECT_TRUE(device.Run([&] { return device.web().To(kJoin).empty(); }));
    // This field is static and the join tests fill it, so when they run in the same process the
    // check also depends on it having been emptied in between.
    EXPECT_EQ(device.Run([] { return game::StaticString::tournament_ID; }), "");
    EXPECT_FALSE(device.Shown("JoinDialog"));
    // Shows that the tap did reach the game, so the missing request and dialog come from the
    // unknown tournament and not from a press that hit nothing.
    EXPECT_TRUE(device.Logged("Selected Tounament Name is Weekend Cup"));
}

TEST(TournamentBrowser, a_list_that_did_not_come_says_so_and_can_be_asked_for_again) {
    ScriptedBackend scripted;
    scripted.Answer(kList, 200, kTwoTournaments);
    // The device starts on the unreachable address; the scripted backend is ready but comes into
    // play only when the address is switched before the retry.
    TournamentDevice device(kUnreachableBackend, "Dev", "44");
    const std::string failed = "Could not load the tournaments. Check the connection and try again.";
    device.Press("GameModeScreen/TournamentButton");
    device.Settle();
    EXPECT_TRUE(device.Logged("Network Issue"));
    EXPECT_TRUE(device.Shown(kLoadBar));
    EXPECT_EQ(device.Label(kLoadBar), failed);
    EXPECT_TRUE(device.Shown(std::string(kLoadBar) + "/TryAgain"));
    EXPECT_TRUE(device.Entries(kEntries).empty());

    device.Run([&] { game::CurrentServices().api_base_url = scripted.base_url(); });
    device.Press(std::string(kLoadBar) + "/TryAgain");
    // Checked before Settle: the retry must put the loading text back and hide its own button at
    // once, while the request is still open.
    EXPECT_EQ(device.Label(kLoadBar), "Loading tournaments!...");
    EXPECT_FALSE(device.Shown(std::string(kLoadBar) + "/TryAgain"));
    device.Settle();
    device.Advance(3.05);
    EXPECT_FALSE(device.Shown(kLoadBar));
    EXPECT_EQ(device.Entries(kEntries).size(), 2U);

    // A later failure keeps what was listed; so does an answer the backend refused.
    struct Failure {
        const char* name;
        bool reachable;
        unsigned status;
    };
    // For "unreachable" the 200 is not used, since the request never gets to the backend. For
    // "server error" the address points back at the scripted backend, which now answers 500
    // instead of the two tournaments.
    for (const auto& failure : {Failure{"unreachable", false, 200}, Failure{"server error", true, 500}}) {
        SCOPED_TRACE(failure.name);
        scripted.Answer(kList, failure.status, R"({"status":"0","message":"down for maintenance"})");
        device.Run([&] { game::CurrentServices().api_base_url = failure.reachable ? scripted.base_url() : kUnreachableBackend; });
        // Hiding the screen directly leaves the entries alone, whereas the home button empties
        // them. Going home here would make the check for kept entries fail.
        device.SetShown("TournamentScreen", false);
        device.Press("GameModeScreen/TournamentButton");
        device.Settle();
        // The time in which a successful load would have taken the bar down; after a failure the
        // text must still stand.
        device.Advance(3.05);
        EXPECT_EQ(device.Label(kLoadBar), failed);
        EXPECT_EQ(Names(device, device.Entries(kEntries)), (std::vector<std::string>{"Asia Cup", "Champion League"}));
    }
}

TEST(TournamentBrowser, my_contests_show_the_tournaments_the_player_joined) {
    struct Case {
        const char* name;
        std::string answer;
        std::vector<std::string> shown;
        std::vector<std::string> fees;
        std::string edition;
        std::string notice;
        std::size_t elements; // of the answer's "data"
    };
    // Where the answer leaves out the name or fee, the expected values come from the tournament
    // list: id 2 alone becomes Champion League at 200 coins. The edition label is filled only when
    // the answer has an edition. The last two cases both show no entries but need different
    // notices, one for elements that cannot be used and one for an empty answer.
    const Case cases[] = {
        {"named by the answer",
         DataAnswer(
             {R"({"tbl_tournament_id":"2","tournament_name":"Champion League","entry_fees":"200","edition":3,"tournament_status":"1"})"}),
         {"Champion League"},
         {"Entry fee : 200Coins"},
         "Edition 3",
         "",
         1},
        {"named by its id only",
         DataAnswer({R"({"tournament_id":"2"})"}),
         {"Champion League"},
         {"Entry fee : 200Coins"},
         "",
         "",
         1},
        {"both joined",
         DataAnswer({R"({"tbl_tournament_id":"1","tournament_name":"Asia Cup"})",
                     R"({"tbl_tournament_id":"2","tournament_name":"Champion League"})"}),
         {"Asia Cup", "Champion League"},
         {"Entry fee : 100Coins", "Entry fee : 200Coins"},
         "",
         "",
         2},
        {"elements that name nothing", DataAnswer({"{}"}), {}, {}, "", "Your tournaments could not be shown.", 1},
        {"none joined", DataAnswer({}), {}, {}, "", "You have not joined a tournament yet.", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedBackend scripted;
        scripted.Answer(kList, 200, kTwoTournaments);
        scripted.Answer(kMine, 200, c.answer);
        TournamentDevice device(scripted.base_url(), "Eli", "55");
        // The list has to be loaded before the tab is opened, as the entries named by id alone are
        // completed from it.
        OpenAndLoad(device);
        // Opened twice, with the list tab between: each opening builds the list afresh, another tab
        // empties it.
        for (int opening = 0; opening < 2; ++opening) {
            device.Press("TournamentScreen/Tab1");
            device.Settle();
            const auto contests = device.Entries(kContests);
            EXPECT_EQ(Names(device, contests), c.shown);
            // Bounded by both sizes, so a wrong number of entries is reported by the comparison
            // above and does not run past the expected fees.
            for (std::size_t i = 0; i < contests.size() && i < c.fees.size(); ++i)
                EXPECT_EQ(ChildText(device, contests[i], 2), c.fees[i]);
            if (!contests.empty()) {
                EXPECT_EQ(ChildText(device, contests[0], 1), c.edition);
            }
            EXPECT_EQ(device.Shown("TournamentScreen/MyContests/Notice"), !c.notice.empty());
            if (!c.notice.empty()) {
                EXPECT_EQ(device.Label("TournamentScreen/MyContests/Notice"), c.notice);
            }
            EXPECT_TRUE(device.Shown("TournamentScreen/MyContests"));
            EXPECT_FALSE(device.Shown("TournamentScreen/TournamentList"));
            // The button of the open tab, number 1, is disabled while the other two can be
            // pressed.
            for (int tab = 0; tab < 3; ++tab) {
                EXPECT_EQ(device.Run([&] {
                    return game::TournamentMode::instance->_taboptions[static_cast<std::size_t>(tab)]->interactable;
                }),
                          tab != 1);
            }
            // The second opening stays open, because an entry of it is pressed after the loop.
            if (opening == 1) break;
            device.Press("TournamentScreen/Tab0");
            EXPECT_TRUE(device.Entries(kContests).empty()) << "another tab empties my contests";
            EXPECT_TRUE(device.Shown("TournamentScreen/TournamentList"));
        }
        const auto sent = device.Run([&] { return device.web().To(kMine); });
        // Two openings must make two requests; the first answer is not kept for the second.
        ASSERT_EQ(sent.size(), 2U);
        EXPECT_EQ(Form(sent[0]), "user_id=55");
        EXPECT_EQ(device.CountLogged("Exexute  API of GetListMyContestAPI"), 2U);
        // The logged number counts the elements of the answer, not the entries shown: the answer
        // with a single {} logs "status1" although it lists nothing.
        EXPECT_EQ(device.CountLogged("status" + std::to_string(c.elements)), 2U);
        // Cases that show nothing have no entry to press. The others enter their last one, so
        // "both joined" opens Champion League with id 2.
        if (!c.shown.empty()) {
            device.Press("TournamentScreen/MyContests/Entries/" + c.shown.back());
            device.Settle();
            EXPECT_EQ(device.Run([] { return game::StaticString::tournament_ID; }), c.shown.back() == "Asia Cup" ? "1" : "2");
            EXPECT_TRUE(device.Shown("ScheduleScreen"));
            EXPECT_EQ(device.Label("ScheduleScreen/TournamentNameDialog/Name"), c.shown.back());
            EXPECT_TRUE(device.Shown("TournamentScreen")) << "the browser stays beneath the league screen";
        }
    }
}

// The rows themselves are read from the real backend's answer (tournament_editions_test).
TEST(TournamentBrowser, the_history_tab_asks_for_the_players_finished_tournaments_and_says_when_they_did_not_come) {
    ScriptedBackend scripted;
    scripted.Answer(kList, 200, kTwoTournaments);
    scripted.Answer(game::kTournamentHistoryScript, 200, DataAnswer({}));
    TournamentDevice device(scripted.base_url(), "Fay", "66");
    OpenAndLoad(device);
    device.Press("TournamentScreen/Tab2");
    device.Settle();
    const auto sent = device.Run([&] { return device.web().To(game::kTournamentHistoryScript); });
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(Form(sent[0]), "user_id=66");
    EXPECT_TRUE(device.Shown("TournamentScreen/History"));
    // An empty answer is a success with nothing to list, and its notice must differ from the one
    // for a failed request further down.
    EXPECT_EQ(device.Label("TournamentScreen/History/Notice"), "No finished tournaments yet.");

    device.Run([] { game::CurrentServices().api_base_url = kUnreachableBackend; });
    // Leaving for the list tab and coming back opens the history anew, which sends a fresh
    // request, this time to the unreachable address. The notice must then change from the earlier
    // "No finished tournaments yet.".
    device.Press("TournamentScreen/Tab0");
    device.Press("TournamentScreen/Tab2");
    device.Settle();
    EXPECT_EQ(device.Label("TournamentScreen/History/Notice"), "Could not load your finished tournaments.");
}

TEST(TournamentBrowser, the_plus_button_opens_the_shop_and_home_goes_back_to_the_game_modes) {
    ScriptedBackend scripted;
    scripted.Answer(kList, 200, kTwoTournaments);
    TournamentDevice device(scripted.base_url(), "Gus", "77");
    OpenAndLoad(device);
    device.Press("TournamentScreen/PlusButton");
    EXPECT_TRUE(device.Shown("TournamentScreen/ShopDialog"));
    EXPECT_TRUE(device.Logged("tournamentScreen is open"));
    device.Press("TournamentScreen/ShopDialog/Card/Close");
    device.Advance(0.05);

    device.Press("TournamentScreen/HomeButton");
    device.Advance(0.05);
    EXPECT_FALSE(device.Shown("TournamentScreen"));
    EXPECT_TRUE(device.Shown("GameModeScreen"));
    // Going home clears the visible entries and also the two lists the game keeps behind them, in
    // contrast to merely hiding the screen, after which the entries are still listed.
    EXPECT_TRUE(device.Entries(kEntries).empty());
    EXPECT_TRUE(device.Run([] { return game::TournamentMode::instance->tournament_name.empty(); }));
    EXPECT_TRUE(device.Run([] { return game::TournamentMode::instance->ListOfTournaments.empty(); }));
}

} // namespace
} // namespace wickspin::app::testing
