// Match stakes against the real backend binary when it freezes or stops, with a relay that cannot
// take stakes, and with a relay binary that stops (SIGTERM) or dies (SIGKILL) while matches are
// under way: every party agrees on what was taken.
#include <algorithm>
#include <csignal>
#include <exception>
#include <functional>

#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>
#include <signal.h>

#include "testsupport/net/tcp_proxy.h"
#include "testsupport/process/server_process.h"
#include "testsupport/server/api_test_support.h"
#include "testsupport/server/relay_test_harness.h"

namespace wickspin::relay {
namespace {

using namespace testing;
using net::RelayEventKind;
namespace api_support = api::testing;

constexpr const char* kServiceKey = "stake-faults-test-service-key";
constexpr const char* kLeagueRoom = "FirstLeagueMatch.1.2-3";

auto method_is(const std::string& method) {
    return [method](const net::RelayEvent& event) { return event.method == method; };
}

// The backend binary (api role) with two accounts of 1000 coins.
class StakeFaults : public ::testing::Test {
protected:
    static testsupport::ServerStart api_start() {
        return {.config = std::string("[server]\nlog_level = \"info\"\n[api]\nargon2_opslimit = 1\nargon2_memlimit_kib = 64\n"
                                      "service_key = \"") +
                          kServiceKey + "\"\n",
                .role = "api",
                .unset_environment = {"WICKSPIN_SERVICE_KEY"}};
    }
    // The relay binary in front of this backend, with `more` lines in its [relay] table.
    testsupport::ServerStart relay_start(const std::string& more) {
        return {.config = "[server]\nlog_level = \"info\"\n[relay]\nheartbeat_timeout_ms = 3000\nhello_timeout_ms = 3000\n"
                          "backend = \"" +
                          api_.api_address() + "\"\n" + more,
                .role = "relay",
                .unset_environment = {"WICKSPIN_SERVICE_KEY"}};
    }
    // A relay in this process that takes stakes from this backend, waiting `hold` for them.
    std::unique_ptr<RunningRelay> relay_in_process(std::chrono::milliseconds hold, std::chrono::milliseconds each_try) {
        auto settings = quick_settings();
        settings.service_key = kServiceKey;
        settings.stake_hold = hold;
        settings.stake_timeout = each_try;
        return std::make_unique<RunningRelay>(
            settings, 0, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), api_.api_port()));
    }
    static std::string with_key() { return std::string("service_key = \"") + kServiceKey + "\"\n"; }
    static std::string url_of(testsupport::ServerProcess& relay) {
        return "ws://127.0.0.1:" + std::to_string(relay.relay_port()) + "/relay";
    }

    std::unique_ptr<TestPlayer> signed_in(const std::string& url, const std::string& nickname,
                                          const api_support::SignedIn& account) {
        auto player = std::make_unique<TestPlayer>(url, nickname, "");
        player->use_token(account.token);
        player->connect_and_wait();
        return player;
    }
    // Alice and Bob in one room (the league match's, invisible, when `league`), Bob about to start;
    // Bob at `bob_url` when given (behind a proxy, say).
    struct Pair {
        std::unique_ptr<TestPlayer> alice, bob;
    };
    Pair meet(const std::string& url, bool league = false, const std::string& bob_url = {}) {
        Pair pair{signed_in(url, "alice", alice_), signed_in(bob_url.empty() ? url : bob_url, "bob", bob_)};
        pair.alice->client().create_room(league ? kLeagueRoom : "room", net::RoomOptions{!league, true, 2});
        pair.alice->expect(RelayEventKind::JoinedRoom);
        pair.bob->client().join_room(league ? kLeagueRoom : "room");
        pair.bob->expect(RelayEventKind::JoinedRoom);
        return pair;
    }
    static void start(Pair& pair) { pair.bob->client().rpc("LoadGameScene", net::RpcTarget::AllBuffered); }
    long long wallet_of(const std::string& email, const std::string& password) {
        const auto answer =
            api_support::post_form(api_.api_port(), "/api/login_api.php", {{"email", email}, {"password", password}});
        return answer.json()["data"]["wallet_coins"].get<long long>();
    }
    long long alice_wallet() { return wallet_of("alice@x.io", "pw-a-secret"); }
    long long bob_wallet() { return wallet_of("bob@x.io", "pw-b-secret"); }

    testsupport::ServerProcess api_{api_start()};
    api_support::SignedIn alice_ = api_support::sign_up_and_in(api_.api_port(), "Alice", "alice@x.io", "pw-a-secret");
    api_support::SignedIn bob_ = api_support::sign_up_and_in(api_.api_port(), "Bob", "bob@x.io", "pw-b-secret");
};

// Thaws a frozen process whatever the test's end.
struct Frozen {
    explicit Frozen(pid_t process) : pid(process) { ::kill(pid, SIGSTOP); }
    ~Frozen() { thaw(); }
    void thaw() {
        if (pid > 0) ::kill(pid, SIGCONT);
        pid = -1;
    }
    pid_t pid;
};

TEST_F(StakeFaults, a_frozen_backend_starts_no_match_and_gives_back_what_it_took_once_it_thaws) {
    const auto relay = relay_in_process(1500ms, 500ms);
    auto pair = meet(relay->url());
    Frozen frozen(api_.pid());
    start(pair);
    for (auto* player : {pair.alice.get(), pair.bob.get()}) {
        EXPECT_EQ(player->expect(RelayEventKind::MatchCancelled).code, "stakes_unavailable") << player->nickname();
    }
    // The backend still holds the stake calls it had not answered: it takes them when it thaws,
    // and the give-back of this start, tried until it is answered, returns them.
    frozen.thaw();
    for (auto* player : {pair.alice.get(), pair.bob.get()}) {
        EXPECT_EQ(player->expect(RelayEventKind::StakeReturned).wallet_coins, 1000) << player->nickname();
        EXPECT_TRUE(player->all_of(RelayEventKind::RpcReceived).empty()) << "the match never started";
        EXPECT_TRUE(player->all_of(RelayEventKind::StakeTaken).empty());
    }
    EXPECT_EQ(alice_wallet(), 1000);
    EXPECT_EQ(bob_wallet(), 1000);
}

TEST_F(StakeFaults, a_stopped_backend_starts_no_match_and_takes_nothing) {
    const auto relay = relay_in_process(1000ms, 300ms);
    auto pair = meet(relay->url());
    ASSERT_EQ(api_.Stop(SIGTERM), 0);
    start(pair);
    for (auto* player : {pair.alice.get(), pair.bob.get()}) {
        EXPECT_EQ(player->expect(RelayEventKind::MatchCancelled).code, "stakes_unavailable");
        EXPECT_TRUE(player->stays_without(RelayEventKind::RpcReceived));
    }
    api_.StartAgain();
    EXPECT_EQ(alice_wallet(), 1000);
    EXPECT_EQ(bob_wallet(), 1000);
}

TEST_F(StakeFaults, a_relay_run_apart_without_a_service_key_refuses_signed_in_matches) {
    testsupport::ServerProcess relay(relay_start(""));
    auto pair = meet(url_of(relay));
    start(pair);
    for (auto* player : {pair.alice.get(), pair.bob.get()}) {
        EXPECT_EQ(player->expect(RelayEventKind::MatchCancelled).code, "stakes_unavailable");
        EXPECT_TRUE(player->stays_without(RelayEventKind::RpcReceived));
    }
    EXPECT_EQ(alice_wallet(), 1000);
    EXPECT_NE(relay.Log().find("event=no_service_key"), std::string::npos) << relay.Log();
    EXPECT_NE(relay.Log().find("event=match_called_off room=room reason=no_service_key"), std::string::npos);
}

TEST_F(StakeFaults, a_stopping_relay_lets_its_lobbies_go_plays_on_and_gives_back_the_stakes_of_the_match_it_ends) {
    testsupport::ServerProcess relay(relay_start(with_key() + "stop_grace_ms = 1500\n"));
    const auto url = url_of(relay);
    auto pair = meet(url);
    start(pair);
    for (auto* player : {pair.alice.get(), pair.bob.get()})
        EXPECT_EQ(player->expect(RelayEventKind::StakeTaken).wallet_coins, 900);
    TestPlayer waiting(url, "carol", "");
    waiting.connect_and_wait();
    waiting.create_and_wait("lobby");

    relay.Signal(SIGTERM);
    // A player in a lobby is told at once; one who asks for a room now is refused and told.
    const auto told = waiting.expect(RelayEventKind::Closing);
    EXPECT_EQ(told.code, "server_stopping");
    EXPECT_EQ(told.message, "The server is restarting");
    waiting.expect(RelayEventKind::Disconnected);
    TestPlayer late(url, "dan", "");
    late.connect_and_wait();
    late.client().create_room("another");
    EXPECT_EQ(late.expect(RelayEventKind::CreateRoomFailed).code, "server_stopping");
    late.expect(RelayEventKind::Closing);
    // The match under way goes on for the grace.
    pair.bob->client().request_spin();
    pair.alice->expect(RelayEventKind::SpinResult);
    EXPECT_TRUE(pair.alice->all_of(RelayEventKind::Closing).empty());
    for (auto* player : {pair.alice.get(), pair.bob.get()}) {
        EXPECT_EQ(player->expect(RelayEventKind::Closing).message, "The server is restarting");
        player->expect(RelayEventKind::Disconnected);
    }
    EXPECT_EQ(relay.WaitExit(patience), 0);
    EXPECT_EQ(alice_wallet(), 1000) << "a match the server ended before its decision gives its stakes back";
    EXPECT_EQ(bob_wallet(), 1000);
    EXPECT_NE(relay.Log().find("event=match_ended room=room reason=stopping"), std::string::npos) << relay.Log();
}

TEST_F(StakeFaults, a_stopping_relay_whose_matches_are_decided_stops_at_once_and_keeps_their_stakes) {
    testsupport::ServerProcess relay(relay_start(with_key() + "stop_grace_ms = 600000\n"));
    auto pair = meet(url_of(relay));
    start(pair);
    for (auto* player : {pair.alice.get(), pair.bob.get()}) {
        player->expect(RelayEventKind::RpcReceived, method_is("LoadGameScene"));
        player->client().report_match_decided();
    }
    // The relay hears both before the stop: a ping answered after them.
    pair.alice->client().rpc("done", net::RpcTarget::All);
    pair.bob->expect(RelayEventKind::RpcReceived, method_is("done"));
    pair.bob->client().rpc("done", net::RpcTarget::All);
    pair.alice->expect(RelayEventKind::RpcReceived, method_is("done"));
    relay.Signal(SIGTERM);
    EXPECT_EQ(pair.alice->expect(RelayEventKind::Closing).code, "server_stopping");
    EXPECT_EQ(relay.WaitExit(patience), 0) << "nothing is left to wait for";
    EXPECT_EQ(alice_wallet(), 900);
    EXPECT_EQ(bob_wallet(), 900);
}

// Alice's device has decided the match; Bob's line drops before his has. The stop waits for Bob,
// who is away with his place kept: he takes it back, decides, and only then does the relay close,
// with both stakes kept.
TEST_F(StakeFaults, a_stopping_relay_waits_for_a_player_away_after_a_drop_to_come_back_and_decide) {
    testsupport::ServerProcess relay(relay_start(with_key() + "stop_grace_ms = 600000\n"));
    testsupport::TcpProxy line("127.0.0.1:" + std::to_string(relay.relay_port()));
    auto pair = meet(url_of(relay), false, "ws://" + line.address() + "/relay");
    pair.alice->expect(RelayEventKind::PlayerEntered);
    start(pair);
    for (auto* player : {pair.alice.get(), pair.bob.get()}) {
        player->expect(RelayEventKind::RpcReceived, method_is("LoadGameScene"));
    }
    pair.alice->client().report_match_decided();
    // The relay hears it before the drop: a call answered after it.
    pair.alice->client().rpc("done", net::RpcTarget::All);
    pair.alice->expect(RelayEventKind::RpcReceived, method_is("done"));
    line.Reset();
    pair.bob->expect(RelayEventKind::Disconnected);
    EXPECT_TRUE(pair.alice->expect(RelayEventKind::PlayerLeft).inactive);

    relay.Signal(SIGTERM);
    // Bob comes back once the drain has begun, as the relay tells a load balancer (a connection
    // still in its handshake as the drain begins is cut, a request or a rejoin alike).
    const auto draining = [&] {
        try {
            return api_support::http_get(relay.relay_port(), "/healthz").status == 503U;
        } catch (const std::exception&) {
            return false;
        }
    };
    ASSERT_TRUE(eventually(draining));
    ASSERT_TRUE(pair.bob->client().reconnect_and_rejoin());
    EXPECT_TRUE(pair.bob->expect(RelayEventKind::JoinedRoom).rejoined) << "a stopping relay still takes a player back";
    pair.alice->expect(RelayEventKind::PlayerEntered);
    EXPECT_TRUE(pair.alice->all_of(RelayEventKind::Closing).empty()) << "the match ran on while Bob was away";
    pair.bob->client().report_match_decided();
    for (auto* player : {pair.alice.get(), pair.bob.get()}) {
        EXPECT_EQ(player->expect(RelayEventKind::Closing).code, "server_stopping") << player->nickname();
    }
    EXPECT_EQ(relay.WaitExit(patience), 0);
    EXPECT_EQ(alice_wallet(), 900) << "a match played to its decision keeps its stakes";
    EXPECT_EQ(bob_wallet(), 900) << "taken once: the rejoin took no stake";
    const auto calls = pair.bob->all_of(RelayEventKind::RpcReceived);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), method_is("LoadGameScene")), 1) << "the start is not sent again";
    EXPECT_EQ(pair.bob->all_of(RelayEventKind::StakeTaken).size(), 1U);
}

TEST_F(StakeFaults, a_second_sigterm_stops_a_draining_relay_at_once) {
    testsupport::ServerProcess relay(relay_start(with_key() + "stop_grace_ms = 600000\n"));
    const auto url = url_of(relay);
    auto pair = meet(url);
    start(pair);
    pair.alice->expect(RelayEventKind::RpcReceived, method_is("LoadGameScene"));
    TestPlayer waiting(url, "carol", "");
    waiting.connect_and_wait();
    relay.Signal(SIGTERM);
    waiting.expect(RelayEventKind::Closing); // the drain has begun: the match may go on for ten minutes
    relay.Signal(SIGTERM);
    EXPECT_EQ(relay.WaitExit(patience), 0);
    pair.alice->expect(RelayEventKind::Disconnected);
    EXPECT_NE(relay.Log().find("event=stop_now"), std::string::npos);
}

TEST_F(StakeFaults, a_scheduled_match_takes_one_stake_however_often_the_relay_dies_and_it_is_played_again) {
    testsupport::ServerProcess relay(relay_start(with_key() + "stop_grace_ms = 0\n"));
    const auto play_and = [&](const std::function<void()>& end_of_relay) {
        auto pair = meet(url_of(relay), true);
        start(pair);
        for (auto* player : {pair.alice.get(), pair.bob.get()}) {
            const auto stake = player->expect(RelayEventKind::StakeTaken);
            EXPECT_EQ(stake.stake, 100);
            EXPECT_EQ(stake.wallet_coins, 900);
        }
        end_of_relay();
        relay.StartAgain();
        ASSERT_TRUE(relay.WaitReady());
    };
    // Killed: nothing is given back, and the match played again pays nothing more.
    play_and([&] { relay.Stop(SIGKILL); });
    play_and([&] { relay.Stop(SIGKILL); });
    EXPECT_EQ(alice_wallet(), 900);
    // Stopped: the match under way is given back, and played again it pays once more.
    play_and([&] { EXPECT_EQ(relay.Stop(SIGTERM), 0); });
    EXPECT_EQ(alice_wallet(), 1000);
    EXPECT_EQ(bob_wallet(), 1000);
    play_and([&] { relay.Stop(SIGKILL); });
    EXPECT_EQ(alice_wallet(), 900);
    EXPECT_EQ(bob_wallet(), 900);
}

} // namespace
} // namespace wickspin::relay
