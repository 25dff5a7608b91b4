// Tournament editions played over real HTTP against a real backend, on SQLite and PostgreSQL: the
// schedule each match keeps, the computer standing in, one result per match, the edition that
// completes and the next that opens, what each player sees, the history, and the operator's view.
#include <atomic>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "testsupport/server/api_test_support.h"
#include "testsupport/server/manual_clock.h"

namespace wickspin::api::testing {
namespace {

// The backend's clock starts here: 2027-01-15 08:00:00 UTC in milliseconds.
constexpr std::int64_t start_ms = 1'800'000'000'000;
// The computer's account id, as text because the form fields and the JSON answers carry ids as
// strings.
constexpr const char* computer = "1";

// Chooses the endpoint in report(), and with it the name of the match id field.
enum class Stage { league, semifinal, final };

// Gives each test its own directory, database and running backend, once per engine. The helpers
// send real requests as a given player, while admin() runs operator commands on the same data
// beside the live backend.
class TournamentPlay : public ::testing::TestWithParam<Engine> {
protected:
    // The backend reads settings and the admin commands read config_, so both must name the same
    // database. On PostgreSQL the scratch schema's URL therefore goes into each; with SQLite the
    // shared data directory is enough. Without a PostgreSQL to test on, the skip here also keeps
    // the test body from running.
    void SetUp() override {
        auto settings = test_settings(scratch_.path());
        config_.data_dir = scratch_.path();
        if (GetParam() == Engine::postgres) {
            const auto url = test_postgres_url();
            if (!url) GTEST_SKIP() << no_postgres_message;
            schema_ = std::make_unique<ScratchSchema>(*url);
            settings.database_url = schema_->url();
            config_.file.insert("api", toml::table{{"database_url", schema_->url()}});
        }
        ApiDependencies dependencies;
        // The clock is moved into the backend and no pointer to it is kept, so these tests cannot
        // advance it. Admin tournament commands read the system clock instead, so their times do
        // not follow this one.
        dependencies.clock = std::make_unique<ManualClock>(start_ms);
        backend_ = std::make_unique<RunningBackend>(settings, std::move(dependencies));
    }

    unsigned short port() const { return backend_->port(); }
    HttpAnswer post(const std::string& path, const Fields& fields, const std::optional<std::string>& bearer = {}) {
        return post_form(port(), path, fields, bearer);
    }

    // The name field is only filler; no test here expects it back.
    HttpAnswer join(const SignedIn& who, const std::string& tournament = "1") {
        return post("/api/joined_tournament_api.php",
                    {{"tournament_id", tournament}, {"user_id", who.user_id}, {"name", "ignored"}}, who.token);
    }
    // The join-league request `who` sends from room `room` against `opponent` (a user id or "1").
    HttpAnswer claim(const SignedIn& who, const std::string& room, const std::string& opponent,
                     const std::string& tournament = "1") {
        return post("/api/joined_league_api.php",
                    {{"league_name", room}, {"tournament_id", tournament}, {"player1_id", who.user_id}, {"player2_id", opponent}},
                    who.token);
    }
    // The id comes back under tbl_league_id whatever the stage, so this serves semifinal and final
    // rooms too. It uses EXPECT because ASSERT cannot be used in a function that returns a value;
    // after a failed claim the test goes on with an empty id.
    std::string claimed_match(const SignedIn& who, const std::string& room, const std::string& opponent) {
        const auto answer = claim(who, room, opponent).json();
        EXPECT_EQ(answer["status"], "1") << answer.dump();
        return answer.value("tbl_league_id", "");
    }
    // A winner report in its endpoint's own field order.
    HttpAnswer report(Stage stage, const SignedIn& who, const std::string& match, const std::string& winner,
                      const std::string& tournament = "1") {
        // League and semifinal return from their cases, and the final breaks out to the return
        // below, so every path gives an answer. The field names, doubled i included, are what the
        // endpoints read.
        switch (stage) {
        case Stage::league:
            return post("/api/update_league_winner_in_semifinal_match_api.php",
                        {{"tbl_league_id", match}, {"winner_id", winner}, {"tournament_id", tournament}}, who.token);
        case Stage::semifinal:
            return post("/api/update_semi_final_winner_in_final_match_api.php",
                        {{"tournament_id", tournament}, {"tbl_semii_final_match_id", match}, {"winner_id", winner}}, who.token);
        case Stage::final:
            break;
        }
        return post("/api/update_winner_in_final_match_api.php",
                    {{"tbl_final_match_id", match}, {"winner_id", winner}, {"tournament_id", tournament}}, who.token);
    }
    // The HTTP status alone proves little, since a refused report is answered with 200 as well;
    // only the "1" in the body shows that the result was taken.
    void recorded(Stage stage, const SignedIn& who, const std::string& match, const std::string& winner) {
        const auto answer = report(stage, who, match, winner);
        EXPECT_EQ(answer.status, 200u);
        EXPECT_EQ(answer.json()["status"], "1") << answer.body;
    }
    // A list endpoint's "data" as `viewer` sees it (anonymous without one).
    nlohmann::json list(const std::string& path, const SignedIn* viewer, const std::string& tournament = "1") {
        // Both arms are spelled as optionals because ?: needs one common type; a null viewer sends
        // no token at all.
        return post(path, {{"tournament_id", tournament}}, viewer ? std::optional<std::string>(viewer->token) : std::nullopt)
            .json()["data"];
    }
    // The viewer decides which edition comes back: a player in an unfinished edition gets that
    // one, others and anonymous callers get the newest. The semifinal and final lists below take a
    // viewer for the same reason.
    nlohmann::json league(const SignedIn* viewer = nullptr) { return list("/api/joined_tournament_user_list_api.php", viewer); }
    nlohmann::json semifinals(const SignedIn* viewer = nullptr) { return list("/api/semi_final_player_list_api.php", viewer); }
    nlohmann::json finals(const SignedIn* viewer = nullptr) { return list("/api/final_player_list_api.php", viewer); }
    nlohmann::json tournaments() { return http_get(port(), "/api/tournament_list_api.php").json()["data"]; }
    // Lists the editions the player is still in, also after being knocked out. Once an edition is
    // complete or void it leaves this list and appears in history() instead.
    nlohmann::json my_contests(const SignedIn& who) {
        return post("/api/joined_tournament_list_api.php", {{"user_id", who.user_id}}, who.token).json()["data"];
    }
    nlohmann::json history(const SignedIn& who) {
        return post("/api/tournament_history_api.php", {{"user_id", who.user_id}}, who.token).json()["data"];
    }
    AdminRun admin(const std::vector<std::string>& args) { return run_admin_command(config_, args); }

    // Plays a full edition with players p (places 0-7): league winners 0, 2, 4, 6; semifinal winners
    // 0 and 6; champion 0, whose opponent left the final. Answers the final's id.
    std::string play_edition(const std::vector<SignedIn>& p) {
        // League match k pairs places 2k and 2k + 1, so k = 3 is places 6 and 7. The odd place
        // claims the room and reports the even one as winner. The uneven capitals are part of the
        // room names sent.
        const char* rooms[] = {"FirstLeagueMatch", "SecondLeaguematch", "ThirdLeaguematch", "FourthLeaguematch"};
        for (int k = 0; k < 4; ++k) {
            const auto match = claimed_match(p[2 * k + 1], rooms[k], p[2 * k].user_id);
            recorded(Stage::league, p[2 * k + 1], match, p[2 * k].user_id);
        }
        // The list has two rows per semifinal, so rows 0 and 2 carry the two match ids. Places 2
        // and 4 report their own defeat. Neither these matches nor the final are claimed first:
        // the report alone is enough.
        const auto semis = semifinals(&p[0]);
        recorded(Stage::semifinal, p[2], semis[0]["tbl_semii_final_match_id"], p[0].user_id);
        recorded(Stage::semifinal, p[4], semis[2]["tbl_semii_final_match_id"], p[6].user_id);
        const std::string final_match = finals(&p[0])[0]["tbl_final_match_id"];
        recorded(Stage::final, p[0], final_match, p[0].user_id); // place 6 left: the player who stays reports
        return final_match;
    }

    // A refusal is still HTTP 200, with status "0" and a reason. It must carry no match id, or a
    // game could go on as if it had a match. A missing reason reads as "" and fails the comparison
    // instead of throwing.
    static void expect_refused(const HttpAnswer& answer, const std::string& reason, const std::string& what) {
        EXPECT_EQ(answer.status, 200u) << what << ": " << answer.body;
        const auto json = answer.json();
        EXPECT_EQ(json["status"], "0") << what << ": " << answer.body;
        EXPECT_EQ(json.value("reason", ""), reason) << what << ": " << answer.body;
        EXPECT_FALSE(json.contains("tbl_league_id")) << what;
    }

    // Members are destroyed in reverse order, so the backend goes before the schema and the
    // directory it works on. Keep it declared last.
    ScratchDir scratch_;
    std::unique_ptr<ScratchSchema> schema_;
    server::ServerConfig config_;
    std::unique_ptr<RunningBackend> backend_;
};

// Eight join (a ninth finds it full); the league is played between players, with a departure and a
// lone player against the computer; a semifinal is lost to the computer; the final is the last
// player against the computer. The edition completes, the next opens and takes entries.
TEST_P(TournamentPlay, a_whole_edition_is_played_to_its_champion_and_the_next_opens) {
    // join_players answers the players in join order, so p[i] holds place i. The tests rely on
    // this whenever they work out pairs from indexes.
    const auto p = join_players(port(), "1", "A", 8);
    const auto late = sign_up_and_in(port(), "Late", "late@x.io", "pw-secret");
    const auto full = join(late);
    expect_refused(full, "full", "a ninth entry");
    EXPECT_EQ(full.json()["message"], "This tournament is full");
    auto listed = tournaments();
    // "2" is a tournament whose edition is full and being played, "1" one that takes entries. The
    // second tournament was not touched and must stay at "1".
    EXPECT_EQ(listed[0]["tournament_status"], "2");
    EXPECT_EQ(listed[0]["edition"], "1");
    EXPECT_EQ(listed[1]["tournament_status"], "1");
    const auto places = league();
    ASSERT_EQ(places.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(places[i]["user_id"], p[i].user_id) << "place " << i << " is the join order";

    // League 1: both devices send the join; the first batter reports the winner.
    const auto league1 = claimed_match(p[1], "FirstLeagueMatch", p[0].user_id);
    // The second device's claim must find the match the first one made, not create another;
    // otherwise the two players would hold different ids for one game.
    EXPECT_EQ(claimed_match(p[0], "FirstLeagueMatch", p[1].user_id), league1);
    recorded(Stage::league, p[1], league1, p[0].user_id);
    // One league result is enough to put its winner into the semifinal, but the match opens only
    // when both of its league matches are decided.
    const auto waiting = semifinals(&p[0]);
    ASSERT_FALSE(waiting.empty());
    EXPECT_EQ(waiting[0]["player_id"], p[0].user_id);
    EXPECT_EQ(waiting[0]["match_open"], "0") << "the opponent's league match is still to be played";
    // League 2: the opponent leaves during the match; the player who stays reports themselves.
    recorded(Stage::league, p[2], claimed_match(p[3], "SecondLeaguematch", p[2].user_id), p[2].user_id);
    // League 3: place 5 never came, place 4 beats the computer.
    recorded(Stage::league, p[4], claimed_match(p[4], "ThirdLeaguematch", computer), p[4].user_id);
    // League 4: place 6 reports the opponent as winner, so place 7 moves on. A loser's report
    // counts as much as a winner's.
    recorded(Stage::league, p[6], claimed_match(p[6], "FourthLeaguematch", p[7].user_id), p[7].user_id);

    const auto semis = semifinals(&p[0]);
    ASSERT_EQ(semis.size(), 4u);
    // Row i belongs to the winner of league match i + 1: places 0, 2, 4 and 7. Rows 0 and 1 meet
    // in semifinal 1, rows 2 and 3 in semifinal 2, which the id checks below confirm.
    const std::vector<std::string> semifinalists{p[0].user_id, p[2].user_id, p[4].user_id, p[7].user_id};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(semis[i]["player_id"], semifinalists[i]) << "semifinal place " << i;
        EXPECT_EQ(semis[i]["match_open"], "1") << "semifinal place " << i;
    }
    const std::string semi1 = semis[0]["tbl_semii_final_match_id"];
    const std::string semi2 = semis[2]["tbl_semii_final_match_id"];
    EXPECT_EQ(semis[1]["tbl_semii_final_match_id"], semi1);
    EXPECT_EQ(semis[3]["tbl_semii_final_match_id"], semi2);

    // Semifinal 1: place 1 never came and the computer beats place 0. The claim answers the
    // semifinal's own id, and the league endpoint does not take it.
    EXPECT_EQ(claimed_match(p[0], "FirstSemifinal", computer), semi1);
    // The id is real and the reporter plays in that match, so the endpoint alone is what makes
    // this report wrong.
    expect_refused(report(Stage::league, p[0], semi1, computer), "no_such_match", "a semifinal id as a league match");
    recorded(Stage::semifinal, p[0], semi1, computer);
    // Semifinal 2: place 2 leaves; place 7 stays and reports.
    claimed_match(p[7], "SecondSemifinal", p[4].user_id);
    recorded(Stage::semifinal, p[7], semi2, p[7].user_id);

    // The final: the computer holds place 0, so place 1 plays it.
    const auto final_list = finals(&p[7]);
    ASSERT_EQ(final_list.size(), 2u);
    // The computer's side is listed with an empty player id, not with "1", so the match id is
    // taken from the row of the player who is there.
    EXPECT_EQ(final_list[0]["player_id"], "");
    EXPECT_EQ(final_list[1]["player_id"], p[7].user_id);
    const std::string final_match = final_list[1]["tbl_final_match_id"];
    EXPECT_EQ(claimed_match(p[7], "thefinalMatch", computer), final_match);
    recorded(Stage::final, p[7], final_match, p[7].user_id);

    // Complete: late reports change nothing, and edition 2 is open to everyone, edition 1's players too.
    expect_refused(report(Stage::final, p[7], final_match, computer), "already_decided", "a late final report");
    // A match that had its result answers already_decided even after its edition is complete. The
    // reason edition_over is seen in the next test, on a match that was still undecided when its
    // edition was made void.
    expect_refused(report(Stage::league, p[1], league1, p[1].user_id), "already_decided", "a report for the finished edition");
    // Edition 2 opened through the final's report alone; no admin command has run yet.
    listed = tournaments();
    EXPECT_EQ(listed[0]["edition"], "2");
    EXPECT_EQ(listed[0]["tournament_status"], "1");
    // The ninth player, turned away from edition 1, now gets in first, and the champion can enter
    // again at once. That is why the fresh list has two rows with the late player on top.
    EXPECT_EQ(join(late).json()["status"], "1");
    EXPECT_EQ(join(p[7]).json()["status"], "1");
    const auto fresh = league(&p[7]);
    ASSERT_EQ(fresh.size(), 2u);
    EXPECT_EQ(fresh[0]["user_id"], late.user_id);

    // The edition is named here because edition 2 already has entries and is what the command
    // shows without a number, as the last check of this test confirms.
    const auto bracket = admin({"tournaments", "bracket", "1", "1"});
    ASSERT_EQ(bracket.code, 0) << bracket.err;
    EXPECT_NE(bracket.out.find("champion\t" + p[7].user_id + " A7\n"), std::string::npos) << bracket.out;
    EXPECT_NE(bracket.out.find("\tcomplete\t8/8 entries"), std::string::npos) << bracket.out;
    // Place 2 still stands in the bracket as the scheduled opponent, while "played as" shows that
    // place 0 met the computer in their stead. Both facts must survive, or the operator could not
    // explain the result.
    EXPECT_NE(bracket.out.find("semifinal 1\tid " + semi1 + "\t" + p[0].user_id + " A0\tvs\t" + p[2].user_id +
                               " A2\tplayed as computer (" + p[0].user_id + " A0)\twinner 1 computer"),
              std::string::npos)
        << bracket.out;
    EXPECT_NE(admin({"tournaments", "bracket", "1"}).out.find("\tedition 2\topen\t2/8 entries"), std::string::npos);
}

// Each request differs from a sound one in one respect; the answer says which, keeps the game's
// answer keys, and a refused winner report is kept for the operator.
TEST_P(TournamentPlay, requests_outside_the_schedule_are_refused) {
    // Not const, because the eighth player is added below. With seven places taken the league
    // cannot start, which is the state the first checks need.
    auto p = join_players(port(), "1", "R", 7);
    expect_refused(claim(p[0], "FirstLeagueMatch", p[1].user_id), "stage_not_open", "the league before it fills");
    for (const auto& place : league(&p[0])) EXPECT_EQ(place["match_open"], "0") << "the league waits for its eighth player";
    p.push_back(join_players(port(), "1", "S", 1).front());
    for (const auto& place : league(&p[0])) EXPECT_EQ(place["match_open"], "1") << "the league is drawn";
    const auto no_opponent = claim(p[0], "FirstLeagueMatch", "");
    expect_refused(no_opponent, "no_opponent", "an empty opponent id");
    // The message must blame the opponent and not the tournament, which this request names
    // correctly.
    EXPECT_NE(no_opponent.json()["message"], "Unknown tournament");

    // One request and the reason it should be refused with. The requests are sent in table order
    // against the same edition, so a case may rely on what the ones before it left behind.
    struct Case {
        const char* what;
        std::function<HttpAnswer()> send;
        const char* reason; // empty: accepted
    };
    // Both ids stay empty until an accepted claim in the table fills them. The lambdas hold them
    // by reference and read them only when sent, so they must be declared before the table and
    // outlive it.
    std::string league1;
    std::string league2;
    // Builds a request to be sent later. Its parameters are copied because they are gone by then;
    // league1 is taken by reference because it is still empty while the table is built, and a copy
    // would stay empty.
    const auto league1_report = [&](int who, const std::string& winner, const std::string& tournament = "1") {
        return [&, who, winner, tournament] { return report(Stage::league, p[who], league1, winner, tournament); };
    };
    const std::vector<Case> cases{
        {"an opponent of another match", [&] { return claim(p[0], "FirstLeagueMatch", p[2].user_id); }, "not_scheduled"},
        {"the pair in another match's room", [&] { return claim(p[0], "SecondLeaguematch", p[1].user_id); }, "not_scheduled"},
        {"a room that is no tournament match", [&] { return claim(p[0], "RoomforRandomOption507", p[1].user_id); },
         "not_a_match_room"},
        {"a semifinal before its league matches", [&] { return claim(p[0], "FirstSemifinal", computer); }, "stage_not_open"},
        {"the scheduled pair",
         [&] {
             // The first accepted claim. The refused claims before it must have left no match
             // behind, and the league 1 reports after it need its id.
             auto answer = claim(p[1], "FirstLeagueMatch", p[0].user_id);
             league1 = answer.json().value("tbl_league_id", "");
             return answer;
         },
         ""},
        {"the computer once the opponent came", [&] { return claim(p[0], "FirstLeagueMatch", computer); }, "opponent_came"},
        {"a winner not in the match", league1_report(0, p[2].user_id), "winner_not_in_match"},
        {"the computer as winner against a human", league1_report(0, computer), "computer_not_in_match"},
        {"the match sent to the semifinal endpoint", [&] { return report(Stage::semifinal, p[0], league1, p[0].user_id); },
         "no_such_match"},
        {"the match under the other tournament", league1_report(0, p[0].user_id, "2"), "no_such_match"},
        {"the result", league1_report(1, p[0].user_id), ""},
        {"a second report", league1_report(0, p[0].user_id), "already_decided"},
        {"a conflicting report", league1_report(1, p[1].user_id), "already_decided"},
        {"a semifinal not yet open",
         [&] { return report(Stage::semifinal, p[0], semifinals(&p[0])[0]["tbl_semii_final_match_id"], p[0].user_id); },
         "stage_not_open"},
        {"a stand-in computer claimed first",
         [&] {
             // Place 2 takes the computer before place 3 shows up, which fixes how league 2 is
             // played. The two cases after this one depend on that order.
             auto answer = claim(p[2], "SecondLeaguematch", computer);
             league2 = answer.json().value("tbl_league_id", "");
             return answer;
         },
         ""},
        {"the opponent who came late", [&] { return claim(p[3], "SecondLeaguematch", p[2].user_id); }, "played_against_computer"},
        {"the late opponent's report", [&] { return report(Stage::league, p[3], league2, p[3].user_id); },
         "played_against_computer"},
    };
    for (const auto& c : cases) {
        const auto answer = c.send();
        // Tests the first character, so an empty reason marks a request that must be accepted.
        if (*c.reason) {
            expect_refused(answer, c.reason, c.what);
        } else {
            EXPECT_EQ(answer.json()["status"], "1") << c.what << ": " << answer.body;
        }
    }
    // A reporter from outside the match gets HTTP 403 and not the usual 200 with a reason, yet the
    // attempt is still kept for the operator, as the list of reasons below shows.
    EXPECT_EQ(report(Stage::league, p[5], league1, p[5].user_id).status, 403u) << "a reporter not in the match";

    // Once the edition is void, its matches take no report.
    ASSERT_EQ(admin({"tournaments", "void", "1", "1"}).code, 0);
    // League 2 was claimed but never decided, so nothing except the void edition stands in the way
    // of this report.
    expect_refused(report(Stage::league, p[2], league2, p[2].user_id), "edition_over", "a report for a void edition");

    const auto bracket = admin({"tournaments", "bracket", "1", "1"}).out;
    // The nine are six from the table (two already_decided and one each of four other reasons sent
    // to tournament 1 short of the late opponent's), that late report, the outsider's and the one
    // after the void. Refused claims are not reports and do not count.
    EXPECT_NE(bracket.find("refused reports\t9\n"), std::string::npos) << bracket; // all but the other tournament's
    for (const char* reason : {"winner_not_in_match", "computer_not_in_match", "no_such_match", "already_decided",
                               "stage_not_open", "played_against_computer", "reporter_not_in_match", "edition_over"}) {
        // The tab and line break around the reason make the search match the whole last column,
        // not a part of some other text.
        EXPECT_NE(bracket.find(std::string("\t") + reason + "\n"), std::string::npos) << reason << "\n" << bracket;
    }
}

// Joins and reports race on the tournament's lock: exactly eight places, one result per match, and
// two league wins of the computer at once still settle the semifinal nobody can play.
TEST_P(TournamentPlay, racing_joins_and_reports_keep_the_schedule) {
    // All twenty accounts exist before the first thread starts, so only the joins compete.
    std::vector<SignedIn> players;
    for (int i = 0; i < 20; ++i) {
        const auto name = "Q" + std::to_string(i);
        players.push_back(sign_up_and_in(port(), name, name + "@x.io", "pw-secret"));
    }
    std::atomic<int> joined{0};
    std::vector<std::thread> racers;
    for (const auto& player : players) {
        // Each thread gets its own copy of the player and shares only the atomic counter. The
        // checks wait until every thread has ended.
        racers.emplace_back([&, player] {
            if (join(player).json()["message"] == "Tournament joined successfully") ++joined;
        });
    }
    for (auto& racer : racers) racer.join();
    // Joining a thread a second time throws, so the finished ones are removed before the second
    // race fills the same vector.
    racers.clear();
    EXPECT_EQ(joined.load(), 8);
    const auto places = league();
    ASSERT_EQ(places.size(), 8u);
    // The race decided who sits where, so p is rebuilt in place order; from here p[i] holds place
    // i again, and the twelve who found it full are left out.
    std::vector<SignedIn> p;
    for (const auto& place : places) {
        for (const auto& player : players) {
            if (player.user_id == place["user_id"]) p.push_back(player);
        }
    }
    ASSERT_EQ(p.size(), 8u);
    EXPECT_EQ(tournaments()[0]["tournament_status"], "2");

    // Leagues 1 and 2 go to the computer at the same moment; leagues 3 and 4 get two conflicting reports each.
    const auto league1 = claimed_match(p[0], "FirstLeagueMatch", computer);
    const auto league2 = claimed_match(p[2], "SecondLeaguematch", computer);
    const auto league3 = claimed_match(p[5], "ThirdLeaguematch", p[4].user_id);
    const auto league4 = claimed_match(p[7], "FourthLeaguematch", p[6].user_id);
    std::atomic<int> recorded_reports{0};
    // Copies its arguments into the thread, since the caller's strings may be gone before the
    // report is sent.
    const auto race = [&](Stage stage, const SignedIn& who, const std::string& match, const std::string& winner) {
        racers.emplace_back([&, stage, who, match, winner] {
            if (report(stage, who, match, winner).json()["status"] == "1") ++recorded_reports;
        });
    };
    race(Stage::league, p[0], league1, computer);
    race(Stage::league, p[2], league2, computer);
    // Places 4 and 5 report on league 3, places 6 and 7 on league 4, each naming themselves, so
    // the reports within a pair cannot both hold.
    for (int i = 4; i < 8; ++i) race(Stage::league, p[i], i < 6 ? league3 : league4, p[i].user_id);
    for (auto& racer : racers) racer.join();
    // Six reports are sent: two for the computer, both valid, and two conflicting pairs of which
    // one each may count, so 2 + 1 + 1 = 4.
    EXPECT_EQ(recorded_reports.load(), 4);

    const auto semis = semifinals(&p[4]);
    ASSERT_EQ(semis.size(), 4u);
    EXPECT_EQ(semis[0]["player_id"], "");
    EXPECT_EQ(semis[1]["player_id"], "");
    EXPECT_EQ(semis[0]["winner_id"], computer) << "a semifinal with nobody in it goes to the computer at once";
    // Either player of a pair may have won the race; what matters is that one of them holds the
    // place. This semifinal has two people in it, so it must still be without a winner.
    EXPECT_TRUE(semis[2]["player_id"] == p[4].user_id || semis[2]["player_id"] == p[5].user_id);
    EXPECT_TRUE(semis[3]["player_id"] == p[6].user_id || semis[3]["player_id"] == p[7].user_id);
    EXPECT_EQ(semis[2]["winner_id"], "");
}

// A player in an edition still being played keeps seeing it, and cannot join another, after the
// operator opened the next; the voided edition frees them.
TEST_P(TournamentPlay, a_player_keeps_seeing_the_unfinished_edition_they_are_in) {
    const auto p = join_players(port(), "1", "V", 8);
    const auto open = admin({"tournaments", "open", "1"});
    ASSERT_EQ(open.code, 0) << open.err;
    // Compared as a whole: a line saying that edition 1 was closed or made void would break the
    // match, so this also shows that it plays on.
    EXPECT_EQ(open.out, "tournament 1 edition 2 open\n");
    const auto newcomer = join_players(port(), "1", "N", 1).front();

    // Three callers ask the same endpoint about the same tournament: the player gets the eight of
    // edition 1, the newcomer and the anonymous caller the single entry of edition 2.
    EXPECT_EQ(league(&p[0]).size(), 8u);
    EXPECT_EQ(league(&newcomer).size(), 1u);
    EXPECT_EQ(league().size(), 1u) << "anonymous callers see the newest edition";
    const auto refused = join(p[0]);
    expect_refused(refused, "in_unfinished_edition", "a second edition while the first is played");

    const auto mine = my_contests(p[0]);
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0]["tbl_tournament_id"], "1");
    EXPECT_EQ(mine[0]["tournament_name"], "Asia Cup");
    EXPECT_EQ(mine[0]["edition"], "1");
    EXPECT_EQ(mine[0]["edition_status"], "playing");
    EXPECT_EQ(mine[0]["tournament_status"], "2");
    EXPECT_EQ(mine[0]["stage"], "league");
    EXPECT_EQ(my_contests(newcomer)[0]["edition"], "2");

    // Edition 1 plays on beside edition 2.
    const auto league1 = claimed_match(p[1], "FirstLeagueMatch", p[0].user_id);
    recorded(Stage::league, p[1], league1, p[0].user_id);
    // The result went into edition 1 alone: its winner stands in that semifinal, while the
    // newcomer's edition 2 has no semifinal rows at all.
    EXPECT_EQ(semifinals(&p[0])[0]["player_id"], p[0].user_id);
    EXPECT_EQ(semifinals(&newcomer).size(), 0u);
    const auto moved_on = my_contests(p[0]);
    EXPECT_EQ(moved_on[0]["stage"], "semifinal");
    EXPECT_EQ(moved_on[0]["eliminated"], "0");
    // The loser keeps seeing the edition and is only marked as eliminated; it stays among their
    // contests while others play it out.
    EXPECT_EQ(my_contests(p[1])[0]["eliminated"], "1");

    ASSERT_EQ(admin({"tournaments", "void", "1", "1"}).code, 0);
    EXPECT_EQ(my_contests(p[0]).size(), 0u);
    EXPECT_EQ(join(p[0]).json()["status"], "1");
    // The same player now sees edition 2: the newcomer's entry and their own make two.
    EXPECT_EQ(league(&p[0]).size(), 2u);
}

TEST_P(TournamentPlay, history_lists_finished_editions_with_how_far_each_player_got) {
    const auto p = join_players(port(), "1", "H", 8);
    EXPECT_EQ(history(p[0]).size(), 0u);
    // Leaves place 0 as champion over place 6, with places 2 and 4 beaten in the semifinals and
    // the odd places in the league.
    play_edition(p);

    struct Expected {
        int player;
        const char* reached;
    };
    // "reached" names the stage a player lost in, and only the winner of the final gets
    // "champion". So place 6 has "final", and places 1 and 7 have "league" from a single match.
    for (const auto& [player, reached] :
         std::vector<Expected>{{0, "champion"}, {6, "final"}, {2, "semifinal"}, {4, "semifinal"}, {1, "league"}, {7, "league"}}) {
        const auto finished = history(p[player]);
        ASSERT_EQ(finished.size(), 1u) << "player " << player;
        EXPECT_EQ(finished[0]["reached"], reached) << "player " << player;
        EXPECT_EQ(finished[0]["tbl_tournament_id"], "1");
        EXPECT_EQ(finished[0]["tournament_name"], "Asia Cup");
        EXPECT_EQ(finished[0]["edition"], "1");
        EXPECT_EQ(finished[0]["edition_status"], "complete");
        // Places count from 0 in join order and come as text, so the player's index is the
        // expected value.
        EXPECT_EQ(finished[0]["place"], std::to_string(player));
        EXPECT_EQ(finished[0]["champion_id"], p[0].user_id);
        EXPECT_EQ(finished[0]["champion_name"], "H0");
    }
    EXPECT_EQ(my_contests(p[0]).size(), 0u) << "a finished edition leaves the player's contests";

    // A void edition is finished too, without a champion; the newest comes first.
    EXPECT_EQ(join(p[1]).json()["status"], "1");
    ASSERT_EQ(admin({"tournaments", "void", "1", "2"}).code, 0);
    const auto finished = history(p[1]);
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_EQ(finished[0]["edition"], "2");
    EXPECT_EQ(finished[0]["edition_status"], "void");
    EXPECT_EQ(finished[0]["champion_id"], "");
    EXPECT_EQ(finished[1]["edition"], "1");
}

// Runs each test once per engine and puts the engine's name into the test's name, so a failure
// shows which database it came from.
INSTANTIATE_TEST_SUITE_P(Engines, TournamentPlay, ::testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& engine) { return engine_name(engine.param); });

} // namespace
} // namespace wickspin::api::testing
