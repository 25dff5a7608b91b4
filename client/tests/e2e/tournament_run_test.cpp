// Whole tournaments through the shipped binaries: the real relay and backend, and eight headless
// game clients that sign up, join "Asia Cup" from the browser and play it to its champion, each on
// its own virtual clock. The backend's history and the operator's bracket must agree with what the
// clients printed, and the two devices of every match must have shown the same balls.
#include <algorithm>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/client/online_fixture.h"
#include "testsupport/server/api_test_support.h"

namespace wickspin::app::testing {
namespace {

using namespace std::chrono_literals;

// Clock speed of the clients: fast enough for a short test, slow enough that a lobby's thirty game
// seconds (the wait for a scheduled opponent) stay several real seconds on a loaded machine.
constexpr const char* kSpeed = "4";
constexpr auto kRunLimit = 15min;
constexpr const char* kComputer = "Guest User";

// One match as a client printed it: the balls shown, then "stage: <stage> <verdict> vs <opponent>".
struct PlayedMatch {
    std::string stage, verdict, opponent;
    std::vector<std::string> balls;
};

struct ClientRun {
    std::string name;
    std::string outcome; // the last line's "tournament: ..." text
    std::vector<PlayedMatch> matches;
};

ClientRun ReadRun(const std::string& name, const std::string& output) {
    static const std::regex kBall(R"(^\[ *[0-9.]+s\] Popuptext: (.*)$)");
    static const std::regex kDecided(R"(^stage: (league|semifinal|final) (win|loss) vs (.*)$)");
    ClientRun run{name, {}, {}};
    std::vector<std::string> balls;
    std::istringstream lines(output);
    std::smatch found;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_match(line, found, kBall)) {
            balls.push_back(found[1]);
        } else if (std::regex_match(line, found, kDecided)) {
            run.matches.push_back({found[1], found[2], found[3], std::move(balls)});
            balls.clear();
        } else if (line.starts_with("tournament: ") && !line.starts_with("tournament: joining")) {
            run.outcome = line.substr(12);
        }
    }
    return run;
}

struct Account {
    std::string name, email, password;
};

std::vector<Account> Accounts(const std::string& prefix, int count) {
    std::vector<Account> accounts;
    for (int i = 0; i < count; ++i) {
        const auto name = prefix + std::to_string(i);
        accounts.push_back({name, name + "@example.org", "password of " + name});
    }
    return accounts;
}

class TournamentRun : public ::testing::Test {
protected:
    ApiProcess api;
    RelayProcess relay{api.address()};

    // Runs one headless client per account to the end of the tournament; `sign_up` creates the
    // accounts, else they sign in. Each account keeps its device folder from run to run.
    std::vector<ClientRun> Play(const std::vector<Account>& accounts, bool sign_up) {
        std::vector<std::unique_ptr<ClientProcess>> clients;
        for (const auto& account : accounts) {
            std::vector<std::string> arguments{"--relay",    relay.url(),    "--api",    api.base_url(), "--mode",
                                               "tournament", "--tournament", "Asia Cup", "--speed",      kSpeed};
            if (sign_up) arguments.insert(arguments.end(), {"--sign-up", account.name});
            arguments.insert(arguments.end(), {"--email", account.email, "--password", account.password});
            clients.push_back(std::make_unique<ClientProcess>(arguments, DeviceOf(account)));
        }
        std::vector<ClientRun> runs;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            const auto status = clients[i]->Wait(std::chrono::duration_cast<std::chrono::seconds>(kRunLimit));
            EXPECT_EQ(status, std::optional<int>(0)) << accounts[i].name << " printed:\n" << clients[i]->Output();
            runs.push_back(ReadRun(accounts[i].name, clients[i]->Output()));
        }
        return runs;
    }

    std::filesystem::path DeviceOf(const Account& account) {
        auto folder = devices_.path() / account.name;
        std::filesystem::create_directories(folder);
        return folder;
    }

    std::string Bracket(const std::string& edition) {
        std::string printed;
        EXPECT_EQ(api.Admin({"tournaments", "bracket", "1", edition}, &printed), 0) << printed;
        return printed;
    }

    // The champion of the player's finished editions, newest first, as the backend's history has them.
    std::vector<std::string> ChampionsInHistory(const Account& account) {
        const auto signed_in =
            api::testing::post_form(api.port(), "/api/login_api.php", {{"email", account.email}, {"password", account.password}});
        const std::string token = signed_in.json()["data"]["session_token"];
        const std::string user_id = signed_in.json()["data"]["tbl_users_id"];
        const auto history =
            api::testing::post_form(api.port(), "/api/tournament_history_api.php", {{"user_id", user_id}}, token);
        const auto answer = history.json();
        std::vector<std::string> champions;
        for (const auto& finished : answer["data"]) champions.push_back(finished["champion_name"]);
        return champions;
    }

private:
    api::testing::ScratchDir devices_;
};

std::map<std::string, int> CountOutcomes(const std::vector<ClientRun>& runs) {
    std::map<std::string, int> counts;
    for (const auto& run : runs) ++counts[run.outcome];
    return counts;
}

// Every match between two clients was printed by both, with the same balls and opposite verdicts.
void ExpectBothSidesOfEveryMatchAgree(const std::vector<ClientRun>& runs) {
    std::map<std::pair<std::string, std::string>, const PlayedMatch*> seen; // (stage, player) -> match
    for (const auto& run : runs) {
        for (const auto& match : run.matches) seen[{match.stage, run.name}] = &match;
    }
    for (const auto& run : runs) {
        for (const auto& match : run.matches) {
            SCOPED_TRACE(run.name + " in the " + match.stage + " against " + match.opponent);
            EXPECT_FALSE(match.balls.empty());
            if (match.opponent == kComputer) continue;
            const auto other = seen.find({match.stage, match.opponent});
            ASSERT_NE(other, seen.end()) << "the opponent printed no such match";
            EXPECT_EQ(other->second->opponent, run.name);
            EXPECT_NE(other->second->verdict, match.verdict);
            EXPECT_EQ(other->second->balls, match.balls) << "the same balls on both devices";
        }
    }
}

std::string ChampionOf(const std::vector<ClientRun>& runs) {
    const auto champion = std::find_if(runs.begin(), runs.end(), [](const ClientRun& run) { return run.outcome == "champion"; });
    return champion == runs.end() ? std::string() : champion->name;
}

// Eight players, two editions one after the other on the same server: each completes with one
// champion, one finalist, two semifinalists out and four players out in the league.
TEST_F(TournamentRun, eight_clients_play_an_edition_to_its_champion_and_then_a_second_one) {
    const auto accounts = Accounts("Player", 8);
    for (const std::string edition : {"1", "2"}) {
        SCOPED_TRACE("edition " + edition);
        const auto runs = Play(accounts, edition == "1");
        const std::map<std::string, int> expected{
            {"champion", 1}, {"out in final", 1}, {"out in semifinal", 2}, {"out in league", 4}};
        EXPECT_EQ(CountOutcomes(runs), expected);
        ExpectBothSidesOfEveryMatchAgree(runs);
        for (const auto& run : runs) {
            const auto played = run.outcome == "champion" || run.outcome == "out in final" ? 3U
                                : run.outcome == "out in semifinal"                        ? 2U
                                                                                           : 1U;
            EXPECT_EQ(run.matches.size(), played) << run.name;
            for (const auto& match : run.matches) EXPECT_NE(match.opponent, kComputer) << run.name << " met every opponent";
        }

        const auto champion = ChampionOf(runs);
        ASSERT_FALSE(champion.empty());
        const auto bracket = Bracket(edition);
        EXPECT_NE(bracket.find("\tcomplete\t8/8 entries"), std::string::npos) << bracket;
        EXPECT_TRUE(std::regex_search(bracket, std::regex("\nchampion\t[0-9]+ " + champion + "\n"))) << bracket;
        EXPECT_NE(bracket.find("refused reports\t0"), std::string::npos) << bracket;
        const auto champions = ChampionsInHistory(accounts.front());
        ASSERT_EQ(champions.size(), std::stoul(edition));
        EXPECT_EQ(champions.front(), champion) << "the backend's history names the same champion";
    }
}

// A player who joined and never came: the opponent plays the computer after the lobby's wait, and
// the bracket is completed all the same.
TEST_F(TournamentRun, a_league_player_who_never_comes_leaves_the_opponent_the_computer_and_the_bracket_completes) {
    const auto absent = api::testing::sign_up_and_in(api.port(), "Absent", "absent@example.org", "absent password");
    ASSERT_EQ(api::testing::post_form(api.port(), "/api/joined_tournament_api.php",
                                      {{"tournament_id", "1"}, {"user_id", absent.user_id}, {"name", "Absent"}}, absent.token)
                  .json()["status"],
              "1");
    const auto runs = Play(Accounts("Player", 7), true);
    ExpectBothSidesOfEveryMatchAgree(runs);
    const auto against_computer = std::count_if(runs.begin(), runs.end(), [](const ClientRun& run) {
        return !run.matches.empty() && run.matches.front().opponent == kComputer;
    });
    EXPECT_EQ(against_computer, 1) << "the absent player's opponent, and nobody else, played the computer in the league";

    const auto bracket = Bracket("1");
    EXPECT_NE(bracket.find("\tcomplete\t8/8 entries"), std::string::npos) << bracket;
    EXPECT_TRUE(std::regex_search(bracket, std::regex("\nleague [1-4]\t[^\n]*Absent[^\n]*played as computer"))) << bracket;
    const auto champion = ChampionOf(runs);
    if (champion.empty()) {
        EXPECT_NE(bracket.find("\nchampion\t1 computer\n"), std::string::npos) << bracket;
    } else {
        EXPECT_TRUE(std::regex_search(bracket, std::regex("\nchampion\t[0-9]+ " + champion + "\n"))) << bracket;
    }
    for (const auto& run : runs) EXPECT_FALSE(run.outcome.empty()) << run.name << " came to an end";
}

// A player who comes when all eight places are taken looks in my contests a few times, then says
// so and ends with a failure, rather than wait on for ever.
TEST_F(TournamentRun, a_player_who_finds_the_tournament_full_ends_with_not_joined) {
    for (const auto& account : Accounts("Early", 8)) {
        const auto early = api::testing::sign_up_and_in(api.port(), account.name, account.email, account.password);
        ASSERT_EQ(api::testing::post_form(api.port(), "/api/joined_tournament_api.php",
                                          {{"tournament_id", "1"}, {"user_id", early.user_id}, {"name", account.name}},
                                          early.token)
                      .json()["status"],
                  "1");
    }
    const auto late = Accounts("Late", 1).front();
    ClientProcess client({"--relay", relay.url(), "--api", api.base_url(), "--mode", "tournament", "--tournament", "Asia Cup",
                          "--speed", kSpeed, "--sign-up", late.name, "--email", late.email, "--password", late.password},
                         DeviceOf(late));
    EXPECT_EQ(client.Wait(std::chrono::duration_cast<std::chrono::seconds>(kRunLimit)), std::optional<int>(1)) << client.Output();
    EXPECT_EQ(ReadRun(late.name, client.Output()).outcome, "not joined") << client.Output();
}

} // namespace
} // namespace wickspin::app::testing
