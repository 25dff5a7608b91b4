// Two backend nodes (the real binary, api role) on one PostgreSQL behind nginx, all on loopback and
// over real HTTP: what one node did, the other knows; the sign-in limits count on both together;
// and a node killed in the middle of a burst loses no sign-up it answered.
#include <atomic>
#include <chrono>
#include <mutex>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "testsupport/client/online_fixture.h"
#include "testsupport/process/nginx_process.h"
#include "testsupport/server/api_test_support.h"

namespace wickspin::app::testing {
namespace {

using api::testing::CallOrigin;
using api::testing::Fields;
using api::testing::HttpAnswer;
using api::testing::HttpCall;
using api::testing::post_form;

HttpAnswer get(unsigned short port, const std::string& target, const std::optional<std::string>& bearer = std::nullopt) {
    return api::testing::http_call(port, HttpCall{"GET", target, "", "", bearer});
}

// Requests a node answered on `endpoint` ("POST /api/login_api.php"), whatever their status, from its /metrics.
long answered_by(unsigned short node, const std::string& endpoint) {
    const auto metrics = get(node, "/metrics").body;
    const std::regex line("wickspin_api_requests_total\\{endpoint=\"" + endpoint + "\",code=\"[^\"]*\"\\} ([0-9]+)");
    long total = 0;
    for (std::sregex_iterator it(metrics.begin(), metrics.end(), line), end; it != end; ++it) total += std::stol((*it)[1]);
    return total;
}

int joined_players(unsigned short port, const std::string& tournament_id) {
    const auto list = get(port, "/api/tournament_list_api.php").json();
    for (const auto& tournament : list["data"]) {
        if (tournament["tbl_tournament_id"] == tournament_id) return std::stoi(tournament["joined_players"].get<std::string>());
    }
    throw std::runtime_error("tournament " + tournament_id + " is not listed");
}

class BackendCluster : public ::testing::Test {
protected:
    void SetUp() override {
        const auto server = api::testing::test_postgres_url();
        if (!server) GTEST_SKIP() << api::testing::no_postgres_message;
        schema_ = std::make_unique<api::testing::ScratchSchema>(*server);
        for (const char* name : {"node-a", "node-b"}) {
            nodes_.push_back(ClusterApiNode(schema_->url(), name));
        }
        nginx_ =
            std::make_unique<testsupport::NginxProcess>(std::vector<std::string>{nodes_[0]->address(), nodes_[1]->address()});
    }
    unsigned short a() const { return nodes_[0]->port(); }
    unsigned short b() const { return nodes_[1]->port(); }
    unsigned short front() const { return nginx_->port(); }

    std::unique_ptr<api::testing::ScratchSchema> schema_;
    std::vector<std::unique_ptr<ApiProcess>> nodes_;
    std::unique_ptr<testsupport::NginxProcess> nginx_;
};

TEST_F(BackendCluster, each_node_names_itself_and_reports_the_database_reachable) {
    for (const auto& [port, name] : {std::pair{a(), "node-a"}, std::pair{b(), "node-b"}}) {
        const auto health = get(port, "/healthz");
        EXPECT_EQ(health.status, 200U) << name;
        EXPECT_EQ(health.json()["checks"]["database"], "ok") << name;
        EXPECT_NE(get(port, "/metrics").body.find(std::string("wickspin_node_info{node=\"") + name + "\",role=\"api\"} 1"),
                  std::string::npos)
            << name;
    }
}

TEST_F(BackendCluster, a_session_token_of_one_node_is_accepted_by_the_other) {
    struct Case {
        unsigned short signs_in;
        unsigned short checks;
        std::string email;
    };
    for (const auto& c : {Case{a(), b(), "on-a@x.io"}, Case{b(), a(), "on-b@x.io"}}) {
        const auto player = api::testing::sign_up_and_in(c.signs_in, "Player", c.email, "pw-secret");
        const auto session = get(c.checks, "/api/session", player.token);
        ASSERT_EQ(session.status, 200U) << c.email << ": " << session.body;
        EXPECT_EQ(session.json()["data"]["tbl_users_id"], player.user_id) << c.email;
        EXPECT_EQ(get(c.checks, "/api/session", player.token + "x").status, 401U) << c.email;
    }
}

// Wrong passwords from one caller, spread by nginx over both nodes and all at once: the account's
// limit for that caller (5) holds for the cluster, not per node. Another caller, told apart by
// X-Forwarded-For, still signs in.
TEST_F(BackendCluster, the_sign_in_limit_holds_across_nodes) {
    api::testing::sign_up_and_in(a(), "Victim", "victim@x.io", "right-pass");
    const long before_a = answered_by(a(), "POST /api/login_api.php");
    const long before_b = answered_by(b(), "POST /api/login_api.php");
    constexpr int tries = 64;
    std::atomic<int> checked{0}, limited{0};
    std::mutex others_mutex;
    std::vector<std::string> others; // any other answer, shown when the counts are off
    std::vector<std::thread> guessers;
    for (int i = 0; i < tries; ++i) {
        guessers.emplace_back([&] {
            const auto answer = post_form(front(), "/api/login_api.php", {{"email", "victim@x.io"}, {"password", "wrong"}},
                                          std::nullopt, CallOrigin{"127.0.0.7", ""});
            if (answer.status == 200 && answer.json()["status"] == "0") ++checked;
            if (answer.status == 429) ++limited;
            if (answer.status != 200 && answer.status != 429) {
                std::lock_guard lock(others_mutex);
                others.push_back(std::to_string(answer.status) + " " + answer.body);
            }
        });
    }
    for (auto& guesser : guessers) guesser.join();
    EXPECT_EQ(checked.load(), 5);
    EXPECT_EQ(limited.load(), tries - 5) << (others.empty() ? std::string("") : others.front());
    // Both nodes took part.
    const long on_a = answered_by(a(), "POST /api/login_api.php") - before_a;
    const long on_b = answered_by(b(), "POST /api/login_api.php") - before_b;
    EXPECT_GT(on_a, 0);
    EXPECT_GT(on_b, 0);
    EXPECT_EQ(on_a + on_b, tries);

    // The right password: still refused for the guessing caller, on either node, and let in for another.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(post_form(front(), "/api/login_api.php", {{"email", "victim@x.io"}, {"password", "right-pass"}}, std::nullopt,
                            CallOrigin{"127.0.0.7", ""})
                      .status,
                  429U);
    }
    const auto owner = post_form(front(), "/api/login_api.php", {{"email", "victim@x.io"}, {"password", "right-pass"}},
                                 std::nullopt, CallOrigin{"127.0.0.8", ""});
    EXPECT_EQ(owner.json()["status"], "1") << owner.body;
}

// Node b keeps the list it read and learns of node a's join from the database's notice, which may
// come a moment after a's answer: the list shows it then, not at the end of b's cache time.
TEST_F(BackendCluster, a_join_on_one_node_shows_on_the_others_list_as_its_notice_comes) {
    const auto player = api::testing::sign_up_and_in(a(), "Joiner", "joiner@x.io", "pw-secret");
    const int before = joined_players(b(), "1"); // node b now holds the list it read
    const auto joined = post_form(a(), "/api/joined_tournament_api.php",
                                  {{"tournament_id", "1"}, {"user_id", player.user_id}, {"name", "Joiner"}}, player.token);
    ASSERT_EQ(joined.json()["status"], "1") << joined.body;
    const auto shows_the_join = [&](unsigned short port) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (joined_players(port, "1") != before + 1) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    };
    EXPECT_TRUE(shows_the_join(b()));
    EXPECT_TRUE(shows_the_join(front()));
}

// Sign-ups through nginx from four writers; node a is killed with SIGKILL once 40 are answered,
// and the burst goes on on node b. Every sign-up answered as created is in the database.
TEST_F(BackendCluster, a_node_killed_mid_burst_loses_no_answered_sign_up) {
    std::mutex mutex;
    std::vector<std::string> answered;
    std::atomic<bool> stop{false};
    std::size_t answered_before_kill = 0;
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; !stop; ++i) {
                const std::string email = "burst" + std::to_string(w) + "-" + std::to_string(i) + "@x.io";
                try {
                    const auto answer =
                        post_form(front(), "/api/signup_api.php",
                                  {{"name", "B"}, {"email", email}, {"password", "pw-secret"}, {"type", "NORMAL"}});
                    if (answer.status / 100 == 2 && answer.json()["data"]["status"] == "1") {
                        std::lock_guard lock(mutex);
                        answered.push_back(email);
                    }
                } catch (const std::exception&) {
                    // A connection nginx dropped: not answered, so not counted.
                }
            }
        });
    }
    const auto answered_count = [&] {
        std::lock_guard lock(mutex);
        return answered.size();
    };
    const auto wait_for = [&](std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (answered_count() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    wait_for(40);
    const long on_a = answered_by(a(), "POST /api/signup_api.php");
    nodes_[0]->Kill();
    answered_before_kill = answered_count();
    wait_for(answered_before_kill + 40); // the burst goes on, on node b alone
    stop = true;
    for (auto& writer : writers) writer.join();

    EXPECT_GT(on_a, 0) << "node a took part before it was killed";
    ASSERT_GE(answered.size(), answered_before_kill + 40) << "the burst did not go on on node b";
    for (const auto& email : answered) {
        const auto login = post_form(b(), "/api/login_api.php", {{"email", email}, {"password", "pw-secret"}});
        EXPECT_EQ(login.json()["status"], "1") << email << " was answered but is gone";
    }
}

} // namespace
} // namespace wickspin::app::testing
