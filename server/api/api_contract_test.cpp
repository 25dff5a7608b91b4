// The backend's wire contract, over real HTTP on loopback, against SQLite and PostgreSQL alike.
#include <algorithm>
#include <atomic>
#include <functional>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

#include "testsupport/server/backend_fixture.h"
#include "testsupport/server/manual_clock.h"

namespace wickspin::api::testing {
namespace {

// Every form endpoint with its fields, in the order the game sends them.
const std::vector<std::pair<std::string, std::vector<std::string>>> form_endpoints{
    {"/api/login_api.php", {"email", "password"}},
    {"/api/signup_api.php", {"name", "email", "password", "type"}},
    {"/spinwicket/api/signup_api.php", {"name", "type", "soacial_id", "access_token"}},
    {"/api/reset_password_api.php", {"email", "password"}},
    {"/api/confirm_password_reset", {"secret", "password"}},
    {"/api/device_sign_in", {"device_token"}},
    {"/api/logout", {"device_token"}},
    {"/api/joined_tournament_api.php", {"tournament_id", "user_id", "name"}},
    {"/api/joined_tournament_list_api.php", {"user_id"}},
    {"/api/joined_tournament_user_list_api.php", {"tournament_id"}},
    {"/api/joined_league_api.php", {"league_name", "tournament_id", "player1_id", "player2_id"}},
    {"/api/semi_final_player_list_api.php", {"tournament_id"}},
    {"/api/final_player_list_api.php", {"tournament_id"}},
    {"/api/update_league_winner_in_semifinal_match_api.php", {"tbl_league_id", "winner_id", "tournament_id"}},
    {"/api/update_semi_final_winner_in_final_match_api.php", {"tournament_id", "tbl_semii_final_match_id", "winner_id"}},
    {"/api/update_winner_in_final_match_api.php", {"tbl_final_match_id", "winner_id", "tournament_id"}},
    {"/api/tournament_history_api.php", {"user_id"}},
};

// Refusals on this path follow another contract: HTTP 200 with capitalised Status and Message.
// Tests compare paths with this constant to choose the expectation, so it must stay spelled like
// its row in form_endpoints, or the endpoint is held to the plain 400 answer.
const std::string social_signup_path = "/spinwicket/api/signup_api.php";
// A GET here serves the page that asks for the new password and a POST changes it. Both answer in
// HTML, so the tests search the body as text instead of parsing JSON.
const std::string reset_confirm_path = "/api/confirm_password_reset";

using ApiContract = BackendOnEngine;

TEST_P(ApiContract, sign_up_answers_in_data_status_and_sign_in_returns_the_account) {
    const auto signup = post("/api/signup_api.php",
                             {{"name", "Asha"}, {"email", "Asha@Example.com"}, {"password", "pw1-secret"}, {"type", "NORMAL"}});
    ASSERT_EQ(signup.status, 200u);
    EXPECT_EQ(signup.json()["data"]["status"], "1");

    const auto answer = login("  asha@EXAMPLE.com", "pw1-secret");
    // Asserted rather than expected, because the checks below read members that an error answer
    // would not have.
    ASSERT_EQ(answer.status, 200u);
    const auto json = answer.json();
    EXPECT_EQ(json["status"], "1");
    EXPECT_EQ(json["data"]["name"], "Asha");
    EXPECT_EQ(json["data"]["wallet_coins"], settings_.starting_wallet);
    ASSERT_TRUE(json["data"]["tbl_users_id"].is_string()); // ids travel as text
    EXPECT_NE(json["data"]["tbl_users_id"], "1");          // "1" is the computer opponent
    EXPECT_FALSE(json["data"]["session_token"].get<std::string>().empty());
}

TEST_P(ApiContract, sign_up_refusals_answer_data_status_zero) {
    // Ben must exist before the loop: the first refused row collides with his address, and without
    // him it would be a valid sign-up.
    post("/api/signup_api.php", {{"name", "Ben"}, {"email", "ben@x.io"}, {"password", "pw-secret"}, {"type", "NORMAL"}});
    const std::vector<Fields> refused{
        {{"name", "Ben2"}, {"email", "BEN@X.IO"}, {"password", "pw-secret"}, {"type", "NORMAL"}}, // same e-mail, other case
        {{"name", "Cy"}, {"email", ""}, {"password", ""}, {"type", "NORMAL"}},                    // only a name
        {{"name", "Cy"}, {"email", "cy@x.io"}, {"password", "pw-secret"}, {"type", "SOCIAL"}},
        {{"name", ""}, {"email", "cy@x.io"}, {"password", "pw-secret"}, {"type", "NORMAL"}},
        {{"name", "Cy"}, {"email", "cy@x.io"}, {"password", "1234567"}, {"type", "NORMAL"}}, // shorter than 8
        {{"name", "Cy"},
         {"email", "cy@x.io"},
         {"password", "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4"},
         {"type", "NORMAL"}},                                                                          // 8 bytes, 4 characters
        {{"name", "Guest User"}, {"email", "cy@x.io"}, {"password", "pw-secret"}, {"type", "NORMAL"}}, // the computer's name
        {{"name", " guest USER "}, {"email", "cy@x.io"}, {"password", "pw-secret"}, {"type", "NORMAL"}},
    };
    // A refused sign-up is still HTTP 200; the caller learns of it from data.status alone, so both
    // are checked for each row.
    for (const auto& fields : refused) {
        const auto answer = post("/api/signup_api.php", fields);
        EXPECT_EQ(answer.status, 200u) << answer.body;
        EXPECT_EQ(answer.json()["data"]["status"], "0") << answer.body;
    }
}

// A wrong password, an unknown address and empty fields get the same answer: HTTP 200, status "0"
// and no data member. The rows run from one address and expect 200 throughout, so the sign-in
// failure limits in the settings must leave room for them before 429 sets in.
TEST_P(ApiContract, failed_sign_in_answers_status_zero_without_data) {
    sign_up_and_in(port(), "Dee", "dee@x.io", "right-pass");
    for (const auto& [email, password] : std::vector<std::pair<std::string, std::string>>{
             {"dee@x.io", "wrong"}, {"nobody@x.io", "right-pass"}, {"", ""}, {"dee@x.io", ""}}) {
        const auto answer = login(email, password);
        EXPECT_EQ(answer.status, 200u);
        EXPECT_EQ(answer.json()["status"], "0");
        EXPECT_FALSE(answer.json().contains("data"));
    }
}

// These calls go through http_call instead of post, because each needs a method, body or content
// type that the form helper would not produce. Whatever the HTTP code, the body must still be JSON
// with status "0" and a text message.
TEST_P(ApiContract, malformed_requests_get_a_readable_4xx) {
    struct Case {
        const char* what;
        HttpCall call;
        unsigned status;
    };
    // Apart from its size the oversized body is a proper login form with both fields, so 413 can
    // come from the length alone: "email=" is 6 bytes and "&password=1" is 11, which puts it 10 +
    // 6 + 11 = 27 bytes over max_body_bytes.
    const std::vector<Case> cases{
        {"wrong method", {"GET", "/api/login_api.php", "", "", {}}, 405},
        {"list by POST", {"POST", "/api/tournament_list_api.php", "", "application/x-www-form-urlencoded", {}}, 405},
        {"missing field", {"POST", "/api/login_api.php", "email=a%40b.c", "application/x-www-form-urlencoded", {}}, 400},
        {"json body", {"POST", "/api/login_api.php", R"({"email":"a"})", "application/json", {}}, 415},
        {"multipart body", {"POST", "/api/login_api.php", "--x\r\n", "multipart/form-data; boundary=x", {}}, 415},
        {"broken escape", {"POST", "/api/login_api.php", "email=%zz&password=1", "application/x-www-form-urlencoded", {}}, 400},
        {"unknown endpoint", {"POST", "/api/nothing.php", "a=1", "application/x-www-form-urlencoded", {}}, 404},
        {"oversized body",
         {"POST",
          "/api/login_api.php",
          "email=" + std::string(settings_.max_body_bytes + 10, 'a') + "&password=1",
          "application/x-www-form-urlencoded",
          {}},
         413},
    };
    for (const auto& c : cases) {
        const auto answer = http_call(port(), c.call);
        EXPECT_EQ(answer.status, c.status) << c.what;
        const auto json = answer.json();
        EXPECT_EQ(json["status"], "0") << c.what;
        EXPECT_TRUE(json["message"].is_string()) << c.what;
    }
    EXPECT_EQ(http_get(port(), "/healthz").status, 200u); // the server still answers
}

// Each round sends an endpoint's fields minus one, so login_api.php gets first password=1 and then
// email=1. No token is sent, yet endpoints that want one must answer 400 here and not 401: the
// field check has to come before the token check.
TEST_P(ApiContract, every_form_endpoint_refuses_a_missing_field_and_the_wrong_method) {
    for (const auto& [path, names] : form_endpoints) {
        for (std::size_t left_out = 0; left_out < names.size(); ++left_out) {
            Fields fields;
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (i != left_out) fields.emplace_back(names[i], "1");
            }
            const auto answer = post(path, fields);
            // The social sign-up says no in its own words, with HTTP 200, as the game reads it; the
            // reset link's page in HTML, as a browser shows it.
            const bool social = path == social_signup_path;
            EXPECT_EQ(answer.status, social ? 200u : 400u) << path << " without " << names[left_out];
            // The conditional keeps json() from being called on the reset page's HTML. For the
            // others it picks the member name, since the social sign-up writes Message where the
            // rest write message.
            const auto said =
                path == reset_confirm_path ? answer.body : answer.json()[social ? "Message" : "message"].get<std::string>();
            // The refusal must contain the missing field's name exactly as it is sent, soacial_id
            // included, so renaming a field means changing the table and the message together.
            EXPECT_NE(said.find(names[left_out]), std::string::npos) << said;
            if (social) {
                EXPECT_EQ(answer.json()["Status"], "0");
            }
        }
        // The reset path is left out because GET is a proper method there: it opens the page from
        // the link. On the social path a GET is refused too, but with HTTP 200 like its other
        // refusals.
        if (path != reset_confirm_path) {
            EXPECT_EQ(http_get(port(), path).status, path == social_signup_path ? 200u : 405u) << path;
        }
    }
}

TEST_P(ApiContract, health_and_metrics_answer) {
    EXPECT_EQ(http_get(port(), "/healthz").json()["status"], "1");
    // One request gives the counter a known value. The expected count of 1 holds because no
    // earlier call in this test reaches the endpoint; a second call here would make it 2.
    http_get(port(), "/api/tournament_list_api.php");
    const auto metrics = http_get(port(), "/metrics");
    EXPECT_EQ(metrics.status, 200u);
    EXPECT_NE(metrics.body.find("wickspin_api_requests_total{endpoint=\"GET /api/tournament_list_api.php\",code=\"200\"} 1"),
              std::string::npos)
        << metrics.body;
}

// A tournament has eight places. Nine players ask to join tournament 2, so the ninth is turned
// away and the list's tournament_status for it goes from "1" to "2", while tournament 1 keeps "1".
TEST_P(ApiContract, tournament_list_shows_the_two_tournaments_and_marks_a_full_one) {
    auto list = http_get(port(), "/api/tournament_list_api.php").json();
    ASSERT_EQ(list["data"].size(), 2u);
    EXPECT_EQ(list["data"][0]["tbl_tournament_id"], "1");
    EXPECT_EQ(list["data"][0]["tournament_name"], "Asia Cup");
    EXPECT_EQ(list["data"][1]["tbl_tournament_id"], "2");
    EXPECT_EQ(list["data"][1]["tournament_name"], "Champion League");
    for (const auto& element : list["data"]) {
        for (const char* key : {"entry_fees", "start_date", "tournament_status"}) {
            EXPECT_TRUE(element[key].is_string()) << key;
        }
        EXPECT_EQ(element["tournament_status"], "1");
    }

    // The players join one after another in the order of this vector, which is what lets the later
    // checks compare place i of the league with players[i].
    std::vector<SignedIn> players;
    for (int i = 0; i < 9; ++i) {
        players.push_back(sign_up_and_in(port(), "P" + std::to_string(i), "p" + std::to_string(i) + "@x.io", "pw-secret"));
    }
    // Index 7 takes the eighth and last place, and index 8 is the first refusal. Being full is not
    // an HTTP error: the answer stays 200 with status "0" and a message.
    for (int i = 0; i < 9; ++i) {
        const auto answer = post("/api/joined_tournament_api.php",
                                 {{"tournament_id", "2"}, {"user_id", players[i].user_id}, {"name", "P"}}, players[i].token);
        EXPECT_EQ(answer.status, 200u);
        EXPECT_EQ(answer.json()["status"], i < 8 ? "1" : "0") << answer.body;
        EXPECT_TRUE(answer.json()["message"].is_string());
    }
    list = http_get(port(), "/api/tournament_list_api.php").json();
    EXPECT_EQ(list["data"][0]["tournament_status"], "1");
    EXPECT_EQ(list["data"][1]["tournament_status"], "2");

    const auto league = post("/api/joined_tournament_user_list_api.php", {{"tournament_id", "2"}}).json();
    ASSERT_EQ(league["data"].size(), 8u);
    // Every player joined with the name field "P", yet the league must show "P0" to "P7". The name
    // therefore comes from the account, not from what the join request says.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(league["data"][i]["user_id"], players[i].user_id);
        EXPECT_EQ(league["data"][i]["name"], "P" + std::to_string(i));
    }

    // A player's own list needs that player's token. The refused ninth player gets a data member
    // of size 0, which also shows that the refusal left no entry behind.
    const auto mine = post("/api/joined_tournament_list_api.php", {{"user_id", players[0].user_id}}, players[0].token);
    EXPECT_EQ(mine.json()["data"].size(), 1u);
    const auto none = post("/api/joined_tournament_list_api.php", {{"user_id", players[8].user_id}}, players[8].token);
    EXPECT_EQ(none.json()["data"].size(), 0u);
}

// The repeated joins' answers are not checked; what counts is that the league holds one entry
// after three requests, so a client may repeat a join without using up places.
TEST_P(ApiContract, joining_twice_keeps_one_entry) {
    const auto player = sign_up_and_in(port(), "Eve", "eve@x.io", "pw-secret");
    for (int i = 0; i < 3; ++i) {
        post("/api/joined_tournament_api.php", {{"tournament_id", "1"}, {"user_id", player.user_id}, {"name", "Eve"}},
             player.token);
    }
    EXPECT_EQ(post("/api/joined_tournament_user_list_api.php", {{"tournament_id", "1"}}).json()["data"].size(), 1u);
}

// Eight players join; the league, semifinal and final rows fill as winners are reported.
TEST_P(ApiContract, winners_advance_from_league_to_final) {
    // Players join in index order, so p[i] holds league place i. The expected pairs rest on this:
    // places 0 and 1, 2 and 3, 4 and 5, 6 and 7 meet in league matches 1 to 4.
    std::vector<SignedIn> p;
    for (int i = 0; i < 8; ++i) {
        p.push_back(sign_up_and_in(port(), "L" + std::to_string(i), "l" + std::to_string(i) + "@x.io", "pw-secret"));
        post("/api/joined_tournament_api.php", {{"tournament_id", "1"}, {"user_id", p[i].user_id}, {"name", "L"}}, p[i].token);
    }
    // The caller is player1 and its token signs the request. The opponent is passed as an id
    // instead of an index, so that "1", the computer, can be named as well.
    const auto join_league = [&](int me, const std::string& opponent, const char* room) {
        return post("/api/joined_league_api.php",
                    {{"league_name", room}, {"tournament_id", "1"}, {"player1_id", p[me].user_id}, {"player2_id", opponent}},
                    p[me].token);
    };
    // Reporter and winner are separate arguments because the checks need them to differ: an
    // outsider reporting a real player, a player naming an outsider, and a loser naming the one
    // who won.
    const auto report_league = [&](int reporter, const std::string& league_id, const std::string& winner) {
        return post("/api/update_league_winner_in_semifinal_match_api.php",
                    {{"tbl_league_id", league_id}, {"winner_id", winner}, {"tournament_id", "1"}}, p[reporter].token);
    };

    // League match 1 (places 0, 1): both report the pair and get the same row; the id is top-level.
    const auto first = join_league(1, p[0].user_id, "FirstLeagueMatch").json();
    ASSERT_EQ(first["status"], "1");
    ASSERT_TRUE(first["tbl_league_id"].is_string());
    EXPECT_FALSE(first.contains("data") && first["data"].contains("tbl_league_id"));
    // The second call swaps the roles, place 0 naming place 1, and must find the same row. A match
    // is thus identified by its pair whichever side calls first.
    EXPECT_EQ(join_league(0, p[1].user_id, "FirstLeagueMatch").json()["tbl_league_id"], first["tbl_league_id"]);
    const std::string league1 = first["tbl_league_id"];

    // The two refusals must come before the accepted report, since a decided match refuses further
    // winners and would hide which rule applied. They also differ in kind: a reporter outside the
    // match gets HTTP 403, while a player naming an outsider gets 200 with status "0".
    EXPECT_EQ(report_league(2, league1, p[0].user_id).status, 403u);          // not a player of that match
    EXPECT_EQ(report_league(0, league1, p[2].user_id).json()["status"], "0"); // winner not in the match
    EXPECT_EQ(report_league(0, league1, p[0].user_id).json()["status"], "1");
    EXPECT_EQ(report_league(1, league1, p[1].user_id).json()["status"], "0"); // once

    // League match 2 (places 2, 3) goes to place 3; league match 3 is lost to the computer.
    const std::string league2 = join_league(2, p[3].user_id, "SecondLeaguematch").json()["tbl_league_id"];
    EXPECT_EQ(report_league(2, league2, p[3].user_id).json()["status"], "1");
    // Place 4 meets the computer, so place 5 takes no part. A win by "1" is accepted and closes
    // the match, but sends nobody on, which is why semifinal place 2 is empty below.
    const std::string league3 = join_league(4, "1", "ThirdLeaguematch").json()["tbl_league_id"];
    EXPECT_EQ(report_league(4, league3, "1").json()["status"], "1");
    // Here the reporter is the loser: p[6] states that p[7] won. Either player of the match may
    // report, whatever the result.
    const std::string league4 = join_league(7, p[6].user_id, "FourthLeaguematch").json()["tbl_league_id"];
    EXPECT_EQ(report_league(6, league4, p[7].user_id).json()["status"], "1");

    // Semifinal places 0..3 by league match; place 2 stays empty after the computer's win.
    const auto semis = post("/api/semi_final_player_list_api.php", {{"tournament_id", "1"}}).json()["data"];
    // The list has four rows even with a place unfilled, because the rows are read by position. An
    // empty place is a row whose player_id is "", not a missing row.
    ASSERT_EQ(semis.size(), 4u);
    EXPECT_EQ(semis[0]["player_id"], p[0].user_id);
    EXPECT_EQ(semis[1]["player_id"], p[3].user_id);
    EXPECT_EQ(semis[2]["player_id"], "");
    EXPECT_EQ(semis[3]["player_id"], p[7].user_id);
    EXPECT_EQ(semis[3]["name"], "L7");
    // Places 0 and 1 share one semifinal match and place 3 belongs to the other. The id in
    // tbl_semii_final_match_id is therefore the match's, not the row's.
    EXPECT_EQ(semis[0]["tbl_semii_final_match_id"], semis[1]["tbl_semii_final_match_id"]);
    EXPECT_NE(semis[0]["tbl_semii_final_match_id"], semis[3]["tbl_semii_final_match_id"]);
    EXPECT_TRUE(semis[0]["id"].is_string());

    const auto report_semi = [&](int reporter, const std::string& match, const std::string& winner) {
        return post("/api/update_semi_final_winner_in_final_match_api.php",
                    {{"tournament_id", "1"}, {"tbl_semii_final_match_id", match}, {"winner_id", winner}}, p[reporter].token);
    };
    // The match ids are taken from rows with a known player: place 0 or 1 gives the first
    // semifinal, and place 3 the second, whose other place is empty.
    const std::string semi1 = semis[0]["tbl_semii_final_match_id"];
    const std::string semi2 = semis[3]["tbl_semii_final_match_id"];
    // The semifinal repeats the league's rules: p[7] is not in the first match and gets 403, p[3]
    // is recorded, and p[0] comes too late.
    EXPECT_EQ(report_semi(7, semi1, p[7].user_id).status, 403u);
    EXPECT_EQ(report_semi(3, semi1, p[3].user_id).json()["status"], "1");
    EXPECT_EQ(report_semi(0, semi1, p[0].user_id).json()["status"], "0");
    // The second semifinal has one player, as the computer's win left the other place empty. That
    // player must still be able to report a win and advance.
    EXPECT_EQ(report_semi(7, semi2, p[7].user_id).json()["status"], "1");

    const auto finals = post("/api/final_player_list_api.php", {{"tournament_id", "1"}}).json()["data"];
    ASSERT_EQ(finals.size(), 2u);
    EXPECT_EQ(finals[0]["player_id"], p[3].user_id);
    EXPECT_EQ(finals[1]["player_id"], p[7].user_id);
    EXPECT_EQ(finals[0]["tbl_final_match_id"], finals[1]["tbl_final_match_id"]);
    const std::string final_id = finals[0]["tbl_final_match_id"];
    const auto report_final = [&](int reporter, const std::string& winner) {
        return post("/api/update_winner_in_final_match_api.php",
                    {{"tbl_final_match_id", final_id}, {"winner_id", winner}, {"tournament_id", "1"}}, p[reporter].token);
    };
    // p[0] played in the league and the semifinal but not in the final, so an earlier part in the
    // same tournament gives no right to report it. As before, the refusals are tried while the
    // final is still open.
    EXPECT_EQ(report_final(0, p[0].user_id).status, 403u);
    EXPECT_EQ(report_final(7, p[0].user_id).json()["status"], "0");
    EXPECT_EQ(report_final(7, p[7].user_id).json()["status"], "1");
    EXPECT_EQ(report_final(3, p[3].user_id).json()["status"], "0");
}

// The session endpoint takes no user id: the bearer token alone decides whose account comes back.
// A token the backend did not issue gets 401.
TEST_P(ApiContract, a_session_token_tells_whose_it_is) {
    const auto ann = sign_up_and_in(port(), "Ann", "ann@x.io", "pw-secret");
    HttpCall call;
    call.method = "GET";
    call.target = "/api/session";
    call.bearer = ann.token;
    const auto owner = http_call(port(), call).json();
    EXPECT_EQ(owner["data"]["tbl_users_id"], ann.user_id);
    EXPECT_EQ(owner["data"]["name"], "Ann");
    call.bearer = "forged";
    EXPECT_EQ(http_call(port(), call).status, 401u);
}

TEST_P(ApiContract, requests_naming_a_player_need_that_players_token) {
    // Ann and Bob hold league places 0 and 1 of a full edition: they meet in the first league match.
    const auto league_players = join_players(port(), "1", "Player", 8);
    const auto& ann = league_players[0];
    const auto& bob = league_players[1];
    // A real match row is made first, so that the last case below carries a valid tbl_league_id
    // and can be refused for its token alone.
    const std::string league = post("/api/joined_league_api.php",
                                    {{"league_name", "FirstLeagueMatch"},
                                     {"tournament_id", "1"},
                                     {"player1_id", ann.user_id},
                                     {"player2_id", bob.user_id}},
                                    ann.token)
                                   .json()["tbl_league_id"];
    // Carol is properly signed in but holds no place in this tournament. That gives the cases a
    // genuine token of the wrong person, next to no token and a forged one.
    const auto carol = sign_up_and_in(port(), "Carol", "carol@x.io", "pw-secret");
    struct Case {
        const char* path;
        Fields fields;
    };
    // The last case names Carol herself as the winner. Matching the token against the ids in the
    // request would let her own token through, so the backend has to check the reporter against
    // the match's players.
    const std::vector<Case> cases{
        {"/api/joined_tournament_api.php", {{"tournament_id", "1"}, {"user_id", ann.user_id}, {"name", "Ann"}}},
        {"/api/joined_tournament_list_api.php", {{"user_id", ann.user_id}}},
        {"/api/tournament_history_api.php", {{"user_id", ann.user_id}}},
        {"/api/joined_league_api.php",
         {{"league_name", "FirstLeagueMatch"}, {"tournament_id", "1"}, {"player1_id", ann.user_id}, {"player2_id", bob.user_id}}},
        {"/api/update_league_winner_in_semifinal_match_api.php",
         {{"tbl_league_id", league}, {"winner_id", carol.user_id}, {"tournament_id", "1"}}},
    };
    // The codes separate two questions: 401 means the backend does not know who is calling, 403
    // means it knows and the caller may not do this. No token and an unknown token both count as
    // the first.
    for (const auto& c : cases) {
        EXPECT_EQ(post(c.path, c.fields).status, 401u) << c.path << " without a token";
        EXPECT_EQ(post(c.path, c.fields, "not-a-token").status, 401u) << c.path << " with a forged token";
        EXPECT_EQ(post(c.path, c.fields, carol.token).status, 403u) << c.path << " with another player's token";
    }
    // Nothing changed: no winner recorded, so a real player can still report.
    EXPECT_EQ(post("/api/update_league_winner_in_semifinal_match_api.php",
                   {{"tbl_league_id", league}, {"winner_id", bob.user_id}, {"tournament_id", "1"}}, bob.token)
                  .json()["status"],
              "1");
}

// Each string goes into all the fields of a form at once, with Ann's valid token, so that requests
// get past the token check. Any answer below 500 will do, since some endpoints may take the text
// as an ordinary value; the proof is in the data read back afterwards.
TEST_P(ApiContract, injection_strings_in_every_field_leave_the_data_intact) {
    const auto ann = sign_up_and_in(port(), "Ann", "ann@x.io", "pw-secret");
    post("/api/joined_tournament_api.php", {{"tournament_id", "1"}, {"user_id", ann.user_id}, {"name", "Ann"}}, ann.token);
    const std::vector<std::string> attacks{"' OR '1'='1",
                                           "1; DROP TABLE accounts; --",
                                           "1' UNION SELECT * FROM sessions --",
                                           "\"); DELETE FROM entries; --",
                                           "%00\\'",
                                           "1 OR 1=1"};
    for (const auto& [path, names] : form_endpoints) {
        for (const auto& attack : attacks) {
            Fields fields;
            for (const auto& name : names) fields.emplace_back(name, attack);
            const auto answer = post(path, fields, ann.token);
            EXPECT_LT(answer.status, 500u) << path << " " << attack;
        }
    }
    // These reads cover the account with its password, the one league entry and the two
    // tournaments. They must come after the whole sweep, since damage by any endpoint would show
    // up here.
    EXPECT_EQ(login("ann@x.io", "pw-secret").json()["status"], "1");
    const auto league = post("/api/joined_tournament_user_list_api.php", {{"tournament_id", "1"}}).json()["data"];
    ASSERT_EQ(league.size(), 1u);
    EXPECT_EQ(league[0]["user_id"], ann.user_id);
    EXPECT_EQ(http_get(port(), "/api/tournament_list_api.php").json()["data"].size(), 2u);
}

// Asking for a reset changes nothing by itself: the old password goes on working until someone
// posts the secret from the mailed link. Otherwise anybody who knows an address could replace its
// password.
TEST_P(ApiContract, password_reset_waits_for_the_single_use_link) {
    const auto before = sign_up_and_in(port(), "Ria", "ria@x.io", "old-secret");
    const auto reset = post("/api/reset_password_api.php", {{"email", "RIA@x.io"}, {"password", "new-secret"}});
    ASSERT_EQ(reset.status, 200u);
    EXPECT_EQ(reset.json()["status"], "1");
    EXPECT_EQ(login("ria@x.io", "old-secret").json()["status"], "1"); // nothing changed yet
    EXPECT_EQ(login("ria@x.io", "new-secret").json()["status"], "0");

    // Despite the helper's name, the value is used as the bare secret: it is put after "?secret="
    // and posted as the secret field.
    const auto secret = reset_link_from_outbox();
    ASSERT_FALSE(secret.empty());
    // The link opens a page of the backend's own, which asks for the new password again.
    const auto page = http_get(port(), reset_confirm_path + "?secret=" + secret);
    EXPECT_EQ(page.status, 200u);
    EXPECT_NE(page.body.find("<form method=\"post\""), std::string::npos) << page.body;
    EXPECT_NE(page.body.find("type=\"password\""), std::string::npos);
    EXPECT_EQ(login("ria@x.io", "new-secret").json()["status"], "0"); // opening the page changes nothing

    // The password takes effect from this POST, which sends the secret and the password together.
    // From here on the old password fails and the secret is used up.
    const auto changed = post(reset_confirm_path, {{"secret", secret}, {"password", "new-secret"}});
    EXPECT_EQ(changed.status, 200u);
    EXPECT_NE(changed.body.find("Your password is changed"), std::string::npos) << changed.body;
    EXPECT_EQ(login("ria@x.io", "new-secret").json()["status"], "1");
    EXPECT_EQ(login("ria@x.io", "old-secret").json()["status"], "0");
    EXPECT_EQ(post(reset_confirm_path, {{"secret", secret}, {"password", "new-secret"}}).status, 404u); // single use
    // The sessions from before the reset are over.
    EXPECT_EQ(post("/api/joined_tournament_list_api.php", {{"user_id", before.user_id}}, before.token).status, 401u);
}

TEST_P(ApiContract, reset_link_expires) {
    sign_up_and_in(port(), "Sol", "sol@x.io", "old-secret");
    post("/api/reset_password_api.php", {{"email", "sol@x.io"}, {"password", "new-secret"}});
    const auto secret = reset_link_from_outbox();
    // The server's time comes from the manual clock, so a link can age without waiting. One
    // millisecond past its lifetime is enough to turn it down.
    clock_->advance_ms(settings_.reset_link_ttl_ms + 1);
    const auto expired = post(reset_confirm_path, {{"secret", secret}, {"password", "new-secret"}});
    // An expired link gets the same 404 as a used one, with the reason in the page's text. The old
    // password must still work afterwards.
    EXPECT_EQ(expired.status, 404u);
    EXPECT_NE(expired.body.find("expired"), std::string::npos) << expired.body;
    EXPECT_EQ(login("sol@x.io", "old-secret").json()["status"], "1");
}

TEST_P(ApiContract, reset_for_an_unknown_email_answers_alike_and_sends_nothing) {
    const auto unknown = post("/api/reset_password_api.php", {{"email", "ghost@x.io"}, {"password", "new-secret"}});
    EXPECT_EQ(unknown.status, 200u);
    EXPECT_EQ(unknown.json()["status"], "1");
    // This holds if the outbox is missing or empty. The order of the two calls matters: is_empty
    // throws on a path that does not exist, and the short circuit keeps it from being called then.
    EXPECT_FALSE(std::filesystem::exists(settings_.outbox()) && !std::filesystem::is_empty(settings_.outbox()));
}

TEST_P(ApiContract, repeated_failed_sign_ins_are_limited_per_account_and_per_address) {
    sign_up_and_in(port(), "Uma", "uma@x.io", "pw-secret");
    // A failure within the limit is answered with 200. Once that many have been counted, the next
    // attempt gets 429 whether or not its password is right.
    for (int i = 0; i < settings_.signin_failures_per_account_address; ++i) {
        EXPECT_EQ(login("uma@x.io", "bad").status, 200u);
    }
    EXPECT_EQ(login("uma@x.io", "pw-secret").status, 429u); // even the right password waits
    // Advancing by exactly the window is enough, so a window is over the moment its full length
    // has passed.
    clock_->advance_ms(settings_.signin_failure_window_ms);
    EXPECT_EQ(login("uma@x.io", "pw-secret").json()["status"], "1");

    // The names in this loop differ and have no account, so no single account reaches its limit;
    // the failures add up on the address alone. Uma is then refused there although her own last
    // sign-in succeeded.
    for (int i = 0; i < settings_.signin_failures_per_address; ++i) login("spray" + std::to_string(i) + "@x.io", "x");
    EXPECT_EQ(login("uma@x.io", "pw-secret").status, 429u); // same address, other account
}

// Callers on distinct loopback addresses: the api counts by the socket's peer.
constexpr const char* stranger = "127.0.0.2";
// The tests need several loopback source addresses at once. Linux accepts any 127.x.x.x address
// without setup.
constexpr const char* owner = "127.0.0.3";

TEST_P(ApiContract, a_stranger_on_another_address_cannot_lock_the_owner_out) {
    sign_up_and_in(port(), "Vic", "vic@x.io", "right-pass");
    const int limit = settings_.signin_failures_per_account_address;
    // The three attempts beyond the limit are there to show that going on while refused does not
    // change the result.
    for (int i = 0; i < limit + 3; ++i) login_from(stranger, "vic@x.io", "guess" + std::to_string(i));
    const auto limited = login_from(stranger, "vic@x.io", "right-pass");
    EXPECT_EQ(limited.status, 429u) << "even the right password waits on the guesser's address";
    const auto json = limited.json();
    EXPECT_EQ(json["status"], "0");
    EXPECT_TRUE(json["message"].is_string());
    EXPECT_FALSE(json.contains("data"));
    // The clock has stood still since the first failure, so the whole window is left. The same
    // number of seconds must appear as text in the Retry-After header and as a number in the JSON.
    const auto window_s = settings_.signin_failure_window_ms / 1000;
    EXPECT_EQ(limited.retry_after, std::to_string(window_s));
    EXPECT_EQ(json["retry_after_seconds"], window_s);

    // The owner spells the address in capitals, which must reach the same account, while the
    // stranger's count stays tied to the stranger's address.
    const auto signed_in = login_from(owner, "VIC@x.io", "right-pass");
    EXPECT_EQ(signed_in.status, 200u) << signed_in.body;
    EXPECT_EQ(signed_in.json()["status"], "1");
    // The owner's own typo counts on the owner's address, not against the lock the stranger earned.
    EXPECT_EQ(login_from(owner, "vic@x.io", "rigth").json()["status"], "0");
    EXPECT_EQ(login_from(owner, "vic@x.io", "right-pass").json()["status"], "1");
    // The owner's successful sign-ins must not clear the stranger's count, or a guesser could wait
    // for the owner to sign in and carry on.
    EXPECT_EQ(login_from(stranger, "vic@x.io", "right-pass").status, 429u);
}

TEST_P(ApiContract, a_limited_sign_in_says_when_to_try_again) {
    sign_up_and_in(port(), "Wes", "wes@x.io", "right-pass");
    for (int i = 0; i < settings_.signin_failures_per_account_address; ++i) login_from(stranger, "wes@x.io", "guess");
    clock_->advance_ms(3 * 60 * 1000);
    const auto limited = login_from(stranger, "wes@x.io", "right-pass");
    ASSERT_EQ(limited.status, 429u);
    // The wait is counted from the first failure. With a window of 15 minutes, a call 3 minutes in
    // is told 900 - 180 = 720 seconds.
    const auto left_s = (settings_.signin_failure_window_ms - 3 * 60 * 1000) / 1000;
    EXPECT_EQ(limited.retry_after, std::to_string(left_s));
    EXPECT_EQ(limited.json()["retry_after_seconds"], left_s);
    // This stops one millisecond before the end. Dividing 1 ms by 1000 would give 0 and invite an
    // immediate retry that fails, so the remainder is rounded up to 1.
    clock_->advance_ms(left_s * 1000 - 1);
    EXPECT_EQ(login_from(stranger, "wes@x.io", "right-pass").json()["retry_after_seconds"], 1) << "rounded up, never 0";
    // The last millisecond closes the window. The refused attempts in between must not have
    // restarted it, or this sign-in would still get 429.
    clock_->advance_ms(1);
    EXPECT_EQ(login_from(stranger, "wes@x.io", "right-pass").json()["status"], "1");
}

TEST_P(ApiContract, a_sign_in_forgives_the_failures_of_its_own_address) {
    sign_up_and_in(port(), "Xan", "xan@x.io", "right-pass");
    const int limit = settings_.signin_failures_per_account_address;
    // One failure short of the limit, so the sign-in that follows is still allowed. With a limit
    // of 5 that makes 4 typos.
    for (int i = 0; i < limit - 1; ++i) EXPECT_EQ(login_from(owner, "xan@x.io", "typo").status, 200u);
    EXPECT_EQ(login_from(owner, "xan@x.io", "right-pass").json()["status"], "1");
    // A full limit of new typos must pass. Had the earlier count survived the sign-in, the first
    // typo would fill it and the second, at i = 1, would get 429.
    for (int i = 0; i < limit; ++i) EXPECT_EQ(login_from(owner, "xan@x.io", "typo").status, 200u) << i;
    EXPECT_EQ(login_from(owner, "xan@x.io", "typo").status, 429u);
}

TEST_P(ApiContract, one_address_spraying_many_accounts_is_limited_on_all_of_them) {
    sign_up_and_in(port(), "Yul", "yul@x.io", "right-pass");
    // Each made-up account is tried once, so the limit per account and address plays no part. Yul
    // then has no failure at all, yet is refused from this address and admitted from another.
    for (int i = 0; i < settings_.signin_failures_per_address; ++i) {
        EXPECT_EQ(login_from(stranger, "spray" + std::to_string(i) + "@x.io", "x").status, 200u) << i;
    }
    EXPECT_EQ(login_from(stranger, "yul@x.io", "right-pass").status, 429u);
    EXPECT_EQ(login_from(owner, "yul@x.io", "right-pass").json()["status"], "1");
}

// Past the account's limit across all addresses each address gets one try per window: a crowd of
// guessers gets one guess apiece, and the owner on a clean address still gets in.
TEST_P(ApiContract, an_account_guessed_at_from_everywhere_still_lets_the_owner_in) {
    auto settings = settings_;
    // Lowered so that a few addresses can reach it. If the limit per account and address is 5, the
    // attempts below number 1 + 1 + 4 + 5 = 11, enough to reach 10 without an address going past
    // its own limit.
    settings.signin_failures_per_account = 10;
    start(settings);
    sign_up_and_in(port(), "Ora", "ora@x.io", "right-pass");
    const int per_pair = settings_.signin_failures_per_account_address;
    EXPECT_EQ(login_from("127.0.0.11", "ora@x.io", "guess").status, 200u); // the account's window opens
    clock_->advance_ms(5 * 60 * 1000);
    EXPECT_EQ(login_from("127.0.0.10", "ora@x.io", "guess").status, 200u); // one failure of its own
    // Starts at 1 because this address has already spent one failure opening the account's window.
    for (int i = 1; i < per_pair; ++i) login_from("127.0.0.11", "ora@x.io", "guess");
    for (int i = 0; i < per_pair; ++i) login_from("127.0.0.12", "ora@x.io", "guess");

    struct Case {
        const char* what;
        const char* address;
        const char* password;
        unsigned status;
    };
    const std::vector<Case> cases{
        {"an address that failed waits", "127.0.0.10", "right-pass", 429},
        {"a fresh guesser gets one guess", "127.0.0.13", "guess", 200},
        {"and no second", "127.0.0.13", "guess", 429},
        {"the owner on a clean address gets in", owner, "right-pass", 200},
        {"the owner's sign-in lifts nothing for others", "127.0.0.13", "right-pass", 429},
        {"another fresh guesser gets one guess", "127.0.0.14", "guess", 200},
    };
    for (const auto& c : cases) {
        const auto answer = login_from(c.address, "ora@x.io", c.password);
        EXPECT_EQ(answer.status, c.status) << c.what;
        // HTTP 200 means that the password was checked, not that it was right. A fresh guesser's
        // row is therefore 200 with status "0", and "1" needs both the right password and an
        // expected 200.
        EXPECT_EQ(answer.json()["status"], std::string(c.password) == "right-pass" && c.status == 200 ? "1" : "0") << c.what;
    }
    // The failed address is free again when the account's window ends, before its own does.
    EXPECT_EQ(login_from("127.0.0.10", "ora@x.io", "right-pass").json()["retry_after_seconds"], 10 * 60);
    // Five minutes plus these ten end the account's window at minute 15. The address still has its
    // own failure from minute 5, but a single one is below its own limit and no longer blocks it.
    clock_->advance_ms(10 * 60 * 1000);
    EXPECT_EQ(login_from("127.0.0.10", "ora@x.io", "right-pass").json()["status"], "1");
}

// Behind a proxy of ours the caller is the address it forwards; nobody else's header is read.
TEST_P(ApiContract, behind_a_trusted_proxy_the_forwarded_address_is_the_caller) {
    auto settings = settings_;
    settings.trusted_proxies = {"127.0.0.5", "10.0.0.0/8"};
    start(settings);
    sign_up_and_in(port(), "Pia", "pia@x.io", "right-pass");
    const std::string proxy = "127.0.0.5";
    const int limit = settings_.signin_failures_per_account_address;
    // The proxy appends the address it saw; what the stranger wrote to the left of it is a claim.
    for (int i = 0; i < limit; ++i) {
        EXPECT_EQ(login_via({proxy, "203.0.113." + std::to_string(i) + ", 127.0.0.2"}, "pia@x.io", "guess").status, 200u);
    }
    EXPECT_EQ(login_via({proxy, "127.0.0.2"}, "pia@x.io", "right-pass").status, 429u) << "the stranger, whatever it claims";
    EXPECT_EQ(login_via({proxy, "127.0.0.3, 10.1.2.3"}, "pia@x.io", "right-pass").json()["status"], "1")
        << "the owner, through two proxies of ours";

    // A peer that is no proxy of ours cannot choose the address it is counted by.
    for (int i = 0; i < limit; ++i) login_via({"127.0.0.6", "127.0.0." + std::to_string(20 + i)}, "pia@x.io", "guess");
    EXPECT_EQ(login_via({"127.0.0.6", "127.0.0.30"}, "pia@x.io", "right-pass").status, 429u);
    EXPECT_EQ(login_via({"127.0.0.7", "127.0.0.6"}, "pia@x.io", "right-pass").json()["status"], "1");
}

// Parallel wrong passwords race for the same slots: no more passwords are checked than the limit allows.
TEST_P(ApiContract, parallel_wrong_passwords_check_no_more_than_the_limit) {
    // Several workers and I/O threads let attempts overlap inside the server. With one worker the
    // attempts would be checked in turn, and a gap between reading a count and raising it would
    // not show.
    auto settings = settings_;
    settings.workers = 16;
    settings.io_threads = 4;
    start(settings);
    sign_up_and_in(port(), "Zed", "zed@x.io", "right-pass");
    // Returns how many of 64 simultaneous guesses had their password checked, told by HTTP 200;
    // 429 means refused unchecked. email_of decides whether the guesses hit one account or many.
    // The limits under test must not exceed 64, or the race could not reach them.
    const auto race = [&](const std::function<std::string(int)>& email_of) {
        std::atomic<int> checked{0};
        std::atomic<int> other{0};
        std::vector<std::thread> racers;
        for (int i = 0; i < 64; ++i) {
            // The index is captured by value because the loop moves on while the thread runs. The
            // counters are captured by reference, which is sound because the threads are joined
            // before race returns.
            racers.emplace_back([&, i] {
                const auto answer = login_from(stranger, email_of(i), "guess" + std::to_string(i));
                if (answer.status == 200u)
                    ++checked;
                else if (answer.status != 429u)
                    ++other;
            });
        }
        for (auto& racer : racers) racer.join();
        // Any other answer, such as a server error under load, would lower the count of checked
        // guesses and could hide an overrun, so it is counted apart and must be 0.
        EXPECT_EQ(other.load(), 0);
        return checked.load();
    };
    EXPECT_EQ(race([](int) { return std::string("zed@x.io"); }), settings_.signin_failures_per_account_address) << "one account";
    // The first race left failures on the stranger's address as well. Letting the window pass
    // gives the second race the full allowance for an address, so the exact count can be expected.
    clock_->advance_ms(settings_.signin_failure_window_ms);
    EXPECT_EQ(race([](int i) { return "many" + std::to_string(i) + "@x.io"; }), settings_.signin_failures_per_address)
        << "many accounts";
    EXPECT_EQ(login_from(owner, "zed@x.io", "right-pass").json()["status"], "1");
}

// Each call is wrong in one respect and otherwise well formed where it can be, so each kind of
// refusal is reached on its own. Faults that give 4xx elsewhere must here give 200 with Status,
// Message and an empty data object.
TEST_P(ApiContract, every_refusal_of_the_social_sign_up_has_its_capitalised_members_and_http_200) {
    const std::vector<std::pair<const char*, HttpCall>> cases{
        {"wrong method", {"GET", social_signup_path, "", "", {}}},
        {"json body", {"POST", social_signup_path, R"({"name":"a"})", "application/json", {}}},
        {"broken escape",
         {"POST",
          social_signup_path,
          "name=%zz&type=SOCIAL&soacial_id=1&access_token=t",
          "application/x-www-form-urlencoded",
          {}}},
        {"missing field",
         {"POST", social_signup_path, "name=a&type=SOCIAL&soacial_id=1", "application/x-www-form-urlencoded", {}}},
        {"wrong type",
         {"POST", social_signup_path, "name=a&type=NORMAL&soacial_id=1&access_token=t", "application/x-www-form-urlencoded", {}}},
        {"empty social id",
         {"POST", social_signup_path, "name=a&type=SOCIAL&soacial_id=&access_token=t", "application/x-www-form-urlencoded", {}}},
        {"empty token",
         {"POST", social_signup_path, "name=a&type=SOCIAL&soacial_id=1&access_token=", "application/x-www-form-urlencoded", {}}},
    };
    // Taken before the calls and compared after them, so that a refusal which still stored an
    // account is noticed even though its answer looks right.
    const auto accounts_before = store().list_accounts(100, 0).size();
    for (const auto& [what, call] : cases) {
        const auto answer = http_call(port(), call);
        EXPECT_EQ(answer.status, 200u) << what;
        const auto json = answer.json();
        EXPECT_EQ(json["Status"], "0") << what;
        EXPECT_TRUE(json["Message"].is_string()) << what;
        EXPECT_TRUE(json["data"].is_object() && json["data"].empty()) << what;
        // The lower-case status must be absent, so an answer built by the ordinary error path
        // fails here even if it carries the capitalised members too.
        EXPECT_FALSE(json.contains("status")) << what;
    }
    EXPECT_EQ(store().list_accounts(100, 0).size(), accounts_before) << "a refusal creates nothing";
}

TEST_P(ApiContract, social_sign_up_needs_a_verified_access_token) {
    // The name and social id are the same as in the accepted request below; the access token alone
    // differs. Knowing someone's social id is therefore not enough to get into the account.
    const auto refused = post("/spinwicket/api/signup_api.php",
                              {{"name", "Fay"}, {"type", "SOCIAL"}, {"soacial_id", "fb42"}, {"access_token", "forged"}});
    ASSERT_EQ(refused.status, 200u);
    auto json = refused.json();
    EXPECT_EQ(json["Status"], "0");
    EXPECT_TRUE(json["Message"].is_string());
    // A refusal must hand out neither an account id nor a session token.
    EXPECT_FALSE(json["data"].contains("tbl_users_id"));
    EXPECT_FALSE(json["data"].contains("session_token"));

    const auto accepted = post("/spinwicket/api/signup_api.php",
                               {{"name", "Fay"}, {"type", "SOCIAL"}, {"soacial_id", "fb42"}, {"access_token", "valid-for-fb42"}});
    json = accepted.json();
    EXPECT_EQ(json["Status"], "1");
    EXPECT_EQ(json["data"]["soacial_id"], "fb42");
    ASSERT_TRUE(json["data"]["tbl_users_id"].is_string());
    // Kept as a string for the comparison below: a second sign-up with the same social id must
    // return this account, not make another.
    const std::string id = json["data"]["tbl_users_id"];
    // The same social id signs in to the same account.
    const auto again = post("/spinwicket/api/signup_api.php",
                            {{"name", "Fay"}, {"type", "SOCIAL"}, {"soacial_id", "fb42"}, {"access_token", "valid-for-fb42"}});
    EXPECT_EQ(again.json()["data"]["tbl_users_id"], id);
}

TEST_P(ApiContract, data_survives_a_restart) {
    const auto ann = sign_up_and_in(port(), "Ann", "ann@x.io", "pw-secret");
    post("/api/joined_tournament_api.php", {{"tournament_id", "1"}, {"user_id", ann.user_id}, {"name", "Ann"}}, ann.token);
    // Starts the server again on unchanged settings. The account, its entry and the session must
    // all come from the database, because the token used below was issued before the restart.
    start(settings_);
    EXPECT_EQ(login("ann@x.io", "pw-secret").json()["data"]["tbl_users_id"], ann.user_id);
    EXPECT_EQ(post("/api/joined_tournament_list_api.php", {{"user_id", ann.user_id}}, ann.token).json()["data"].size(), 1u);
}

// Writers race; the unique constraints, not luck, keep one account per e-mail and eight entries.
TEST_P(ApiContract, racing_requests_never_duplicate_an_account_or_overfill_a_tournament) {
    // The twelve accounts are made one at a time before the race, so the threads compete for the
    // shared e-mail and the tournament's places, not for their own sign-ins.
    std::vector<SignedIn> players;
    for (int i = 0; i < 12; ++i) {
        players.push_back(sign_up_and_in(port(), "R" + std::to_string(i), "r" + std::to_string(i) + "@x.io", "pw-secret"));
    }
    std::atomic<int> created{0};
    std::vector<std::thread> racers;
    for (int i = 0; i < 12; ++i) {
        racers.emplace_back([&, i] {
            // Odd and even threads write the same address in different capitals, so uniqueness
            // must hold for the address regardless of case. One of the twelve sign-ups may
            // succeed.
            const auto email = i % 2 ? "Same@x.io" : "same@X.io";
            if (post("/api/signup_api.php", {{"name", "S"}, {"email", email}, {"password", "pw-secret"}, {"type", "NORMAL"}})
                    .json()["data"]["status"] == "1") {
                ++created;
            }
            post("/api/joined_tournament_api.php", {{"tournament_id", "1"}, {"user_id", players[i].user_id}, {"name", "R"}},
                 players[i].token);
        });
    }
    // The counters and the league are read after the joins, when no request is still running.
    // Twelve players ask for eight places, so four must have been turned away.
    for (auto& racer : racers) racer.join();
    EXPECT_EQ(created.load(), 1);
    const auto league = post("/api/joined_tournament_user_list_api.php", {{"tournament_id", "1"}}).json()["data"];
    EXPECT_EQ(league.size(), 8u);
    EXPECT_EQ(http_get(port(), "/api/tournament_list_api.php").json()["data"][0]["tournament_status"], "2");
}

// Speaks HTTP through Beast directly, because the test has to hold one socket open over several
// requests.
TEST_P(ApiContract, one_connection_carries_several_requests) {
    boost::asio::io_context io;
    boost::beast::tcp_stream stream(io);
    stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port()));
    for (int i = 0; i < 3; ++i) {
        namespace http = boost::beast::http;
        // Version 11 is Beast's way of writing HTTP/1.1, which also requires the Host header set
        // below.
        http::request<http::string_body> request(http::verb::get, "/api/tournament_list_api.php", 11);
        request.set(http::field::host, "127.0.0.1");
        request.keep_alive(true);
        http::write(stream, request);
        // A new buffer for each response loses nothing: the next request is written after the
        // previous response has been read in full, so no bytes of a later answer can be waiting in
        // it.
        boost::beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        EXPECT_EQ(response.result_int(), 200u);
        EXPECT_TRUE(response.keep_alive());
    }
}

// Runs every test above once per engine. The engine's name becomes the suffix of the test's name,
// so engine_name must give distinct names of letters, digits and underscores, as GoogleTest
// demands.
INSTANTIATE_TEST_SUITE_P(Engines, ApiContract, ::testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& engine) { return engine_name(engine.param); });

} // namespace
} // namespace wickspin::api::testing
