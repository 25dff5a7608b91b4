// Match stakes: the relay takes them on the real backend on loopback when a match starts.
#include <algorithm>

#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include "testsupport/server/api_test_support.h"
#include "testsupport/server/relay_test_harness.h"

namespace wickspin::relay {
namespace {

using namespace testing;
using net::RelayEventKind;
namespace api_support = api::testing;
using boost::asio::ip::tcp;

constexpr const char* kServiceKey = "stake-test-service-key";

// Captures the name by value, since the returned matcher outlives the argument, which is often a
// temporary.
auto method_is(const std::string& method) {
    return [method](const net::RelayEvent& event) { return event.method == method; };
}

// A backend with two accounts of 1000 coins, and a relay that checks tokens and takes stakes there.
class MatchStake : public ::testing::Test {
protected:
    static api::ApiSettings backend_settings(const std::filesystem::path& folder) {
        auto settings = api_support::test_settings(folder);
        settings.service_key = kServiceKey;
        return settings;
    }
    // Uses the same service key as backend_settings(), which lets this relay take stakes there.
    // The short hold and time-out keep the tests with a failing backend quick.
    static RelaySettings relay_settings() {
        auto settings = quick_settings();
        settings.service_key = kServiceKey;
        settings.stake_hold = 500ms;
        settings.stake_timeout = 500ms;
        return settings;
    }
    tcp::endpoint backend_endpoint() { return {boost::asio::ip::make_address("127.0.0.1"), backend_.port()}; }

    // The token has to be set before connecting, as the relay learns from it which account is
    // playing.
    std::unique_ptr<TestPlayer> signed_in(const std::string& nickname, const api_support::SignedIn& account) {
        auto player = std::make_unique<TestPlayer>(relay_.url(), nickname, "");
        player->use_token(account.token);
        player->connect_and_wait();
        return player;
    }
    // Logs in afresh over HTTP and reads the balance from the backend's answer, so it checks the
    // stored wallet independently of what the relay told the player.
    long long wallet_of(const std::string& email, const std::string& password) {
        const auto answer =
            api_support::post_form(backend_.port(), "/api/login_api.php", {{"email", email}, {"password", password}});
        return answer.json()["data"]["wallet_coins"].get<long long>();
    }

    // The order of these members matters: the backend needs the folder, the accounts need a
    // running backend and the relay needs the backend's port. Destruction runs in reverse, so the
    // relay goes first.
    api_support::ScratchDir scratch_;
    api_support::RunningBackend backend_{backend_settings(scratch_.path())};
    api_support::SignedIn alice_ = api_support::sign_up_and_in(backend_.port(), "Alice", "alice@x.io", "pw-a-secret");
    api_support::SignedIn bob_ = api_support::sign_up_and_in(backend_.port(), "Bob", "bob@x.io", "pw-b-secret");
    RunningRelay relay_{relay_settings(), 0, backend_endpoint()};
};

// Both players send the start call, so each hears it twice, yet each wallet loses one stake: 1000
// - 100 = 900.
TEST_F(MatchStake, each_signed_in_player_pays_once_and_hears_its_wallet_before_the_start_call) {
    auto alice = signed_in("alice", alice_);
    alice->create_and_wait("room");
    auto bob = signed_in("bob", bob_);
    bob->join_random_and_wait();
    bob->client().rpc("LoadGameScene", net::RpcTarget::AllBuffered);
    // A second start, from either player, takes nothing more.
    alice->client().rpc("LoadGameScene", net::RpcTarget::AllBuffered);
    for (auto* player : {alice.get(), bob.get()}) {
        const auto stake = player->expect(RelayEventKind::StakeTaken);
        EXPECT_EQ(stake.stake, 100);
        EXPECT_EQ(stake.wallet_coins, 900);
        player->expect(RelayEventKind::RpcReceived, method_is("LoadGameScene"));
        player->expect(RelayEventKind::RpcReceived, method_is("LoadGameScene"));
        // Checked after both calls have been heard, so that the second start has had its chance to
        // take another stake.
        EXPECT_TRUE(player->stays_without(RelayEventKind::StakeTaken));
    }
    for (auto* player : {alice.get(), bob.get()}) {
        const auto kinds = player->kinds_in_order();
        // If no stake were found, this would be the end iterator and the comparison below would
        // fail, as the end is not before any call.
        const auto stake = std::find(kinds.begin(), kinds.end(), RelayEventKind::StakeTaken);
        const auto call = std::find(kinds.begin(), kinds.end(), RelayEventKind::RpcReceived);
        EXPECT_LT(stake, call) << "the wallet is known before the match loads";
    }
    EXPECT_EQ(wallet_of("alice@x.io", "pw-a-secret"), 900);
    EXPECT_EQ(wallet_of("bob@x.io", "pw-b-secret"), 900);
}

// The start call is held while the backend is asked, and the spin and the second call arrive
// during that time. Neither may overtake it.
TEST_F(MatchStake, the_start_call_and_what_follows_it_keep_their_order_while_the_stakes_are_taken) {
    auto alice = signed_in("alice", alice_);
    alice->create_and_wait("room");
    auto bob = signed_in("bob", bob_);
    bob->join_random_and_wait();
    bob->client().rpc("LoadGameScene", net::RpcTarget::AllBuffered);
    bob->client().request_spin();
    bob->client().rpc("startupGameSceneData", net::RpcTarget::All);
    std::vector<std::string> order;
    ASSERT_TRUE(eventually([&] {
        alice->pump();
        // Calls and the spin in the order they came: the kinds tell where the spin stood.
        const auto calls = alice->all_of(RelayEventKind::RpcReceived);
        // Rebuilt on every poll, because the lists cover everything received so far and appending
        // would count earlier events twice.
        order.clear();
        std::size_t call = 0;
        // The kinds show where the spin stood but not which method was called, so the nth
        // RpcReceived is paired with the nth entry of calls. Call, spin, call thus becomes
        // "LoadGameScene", "spin", "startupGameSceneData".
        for (const auto& kind : alice->kinds_in_order()) {
            if (kind == RelayEventKind::SpinResult) order.emplace_back("spin");
            if (kind == RelayEventKind::RpcReceived && call < calls.size()) order.push_back(calls[call++].method);
        }
        return order.size() >= 3;
    }));
    EXPECT_EQ(order, (std::vector<std::string>{"LoadGameScene", "spin", "startupGameSceneData"}));
}

// Covers two matches: one between an account and a guest, where only the account pays, and one
// with a single player in the room, where even a signed-in player keeps all 1000 coins.
TEST_F(MatchStake, a_guest_pays_nothing_on_the_backend_and_a_match_alone_takes_nothing) {
    auto alice = signed_in("alice", alice_);
    alice->create_and_wait("room");
    TestPlayer guest(relay_.url(), "guest", "");
    guest.connect_and_wait();
    guest.join_random_and_wait();
    guest.client().rpc("LoadGameScene", net::RpcTarget::AllBuffered);
    EXPECT_EQ(alice->expect(RelayEventKind::StakeTaken).wallet_coins, 900);
    guest.expect(RelayEventKind::RpcReceived, method_is("LoadGameScene"));
    // The guest has already heard the start call, and a stake is announced before that call, so an
    // empty list here means that none was announced to the guest ahead of it.
    EXPECT_TRUE(guest.all_of(RelayEventKind::StakeTaken).empty());

    auto bob = signed_in("bob", bob_);
    bob->create_and_wait("alone");
    bob->client().rpc("LoadGameScene", net::RpcTarget::AllBuffered);
    bob->expect(RelayEventKind::RpcReceived, method_is("LoadGameScene"));
    EXPECT_TRUE(bob->all_of(RelayEventKind::StakeTaken).empty());
    EXPECT_EQ(wallet_of("bob@x.io", "pw-b-secret"), 1000) << "a match against the computer is free";
}

TEST_F(MatchStake, with_the_backend_gone_the_match_does_not_start_and_both_players_are_told) {
    auto alice = signed_in("alice", alice_);
    alice->create_and_wait("room");
    auto bob = signed_in("bob", bob_);
    bob->join_random_and_wait();
    // Stopped only after both players are in the room, so that signing in succeeds and the stake
    // is the first thing to fail.
    backend_.server().stop();
    bob->client().rpc("LoadGameScene", net::RpcTarget::AllBuffered);
    bob->client().request_spin();
    for (auto* player : {alice.get(), bob.get()}) {
        const auto cancelled = player->expect(RelayEventKind::MatchCancelled);
        EXPECT_EQ(cancelled.code, "stakes_unavailable");
        EXPECT_FALSE(cancelled.message.empty());
        // What waited behind the start goes on, the start call itself reaches nobody.
        player->expect(RelayEventKind::SpinResult);
        // The spin was sent after the start call and has now arrived. As order is kept, a start
        // call that had been let through would already be in this list.
        EXPECT_TRUE(player->all_of(RelayEventKind::RpcReceived).empty()) << player->nickname();
        EXPECT_TRUE(player->all_of(RelayEventKind::StakeTaken).empty());
    }
}

// One refused stake cancels the match for both players, and the stake already taken goes back.
// Alice's wallet therefore runs 1000, 900, 1000 and, after the second start, 900.
TEST_F(MatchStake, a_start_with_one_stake_refused_gives_back_the_other_and_a_later_start_takes_both_once) {
    auto alice = signed_in("alice", alice_);
    alice->create_and_wait("room");
    auto bob = signed_in("bob", bob_);
    bob->join_random_and_wait();
    // Bob's account is disabled after his hello: the backend refuses his stake and takes Alice's.
    ASSERT_TRUE(backend_.server().store().set_disabled(std::stoll(bob_.user_id), true));
    bob->client().rpc("LoadGameScene", net::RpcTarget::AllBuffered);
    for (auto* player : {alice.get(), bob.get()})
        EXPECT_EQ(player->expect(RelayEventKind::MatchCancelled).code, "stakes_unavailable");
    const auto returned = alice->expect(RelayEventKind::StakeReturned);
    EXPECT_EQ(returned.stake, 100);
    EXPECT_EQ(returned.wallet_coins, 1000);
    // Asks the backend as well, since the event only shows what the relay reported.
    EXPECT_EQ(wallet_of("alice@x.io", "pw-a-secret"), 1000);

    ASSERT_TRUE(backend_.server().store().set_disabled(std::stoll(bob_.user_id), false));
    // The same room starts again. The cancelled attempt must not count as paid, or Alice would
    // play this match without a stake.
    bob->client().rpc("LoadGameScene", net::RpcTarget::AllBuffered);
    for (auto* player : {alice.get(), bob.get()}) {
        EXPECT_EQ(player->expect(RelayEventKind::StakeTaken).wallet_coins, 900) << player->nickname();
        player->expect(RelayEventKind::RpcReceived, method_is("LoadGameScene"));
    }
    const auto history = backend_.server().store().wallet_history(std::stoll(alice_.user_id), 10);
    ASSERT_EQ(history.size(), 4u); // the starting wallet, the stake, its return, the stake of the match played
    // Entries run from oldest to newest, so index 2 is the refund that brings the balance back to
    // 1000 and index 3 the second stake, which leaves 900.
    EXPECT_EQ(history[2].reason, "stake_refund");
    EXPECT_EQ(history[2].change, 100);
    EXPECT_EQ(history[3].balance, 900);
}

// Without a service key, one signed-in player is enough to cancel a match, and the guest opposite
// is told too. A match between two guests has no stake to take and starts as usual.
TEST_F(MatchStake, a_relay_that_cannot_take_stakes_refuses_signed_in_matches_and_lets_guests_play) {
    auto settings = relay_settings();
    settings.service_key.clear();
    // A second relay beside the fixture's, using the same backend, so Alice's token from the
    // fixture works here as well.
    RunningRelay keyless{settings, 0, backend_endpoint()};
    TestPlayer alice(keyless.url(), "alice", "");
    alice.use_token(alice_.token);
    alice.connect_and_wait();
    alice.create_and_wait("signed-in");
    TestPlayer guest(keyless.url(), "guest", "");
    guest.connect_and_wait();
    guest.join_random_and_wait();
    guest.client().rpc("LoadGameScene", net::RpcTarget::AllBuffered);
    for (auto* player : {&alice, &guest}) EXPECT_EQ(player->expect(RelayEventKind::MatchCancelled).code, "stakes_unavailable");
    EXPECT_TRUE(alice.stays_without(RelayEventKind::RpcReceived));

    TestPlayer one(keyless.url(), "one", "");
    one.connect_and_wait();
    one.create_and_wait("guests");
    TestPlayer two(keyless.url(), "two", "");
    two.connect_and_wait();
    two.join_random_and_wait();
    two.client().rpc("LoadGameScene", net::RpcTarget::AllBuffered);
    one.expect(RelayEventKind::RpcReceived, method_is("LoadGameScene"));
    EXPECT_EQ(wallet_of("alice@x.io", "pw-a-secret"), 1000);
}

// Each round uses new connections and a new room under the same name. Both rounds report a stake
// of 100 and a wallet of 900, but the coins leave the wallet only in the first.
TEST_F(MatchStake, a_scheduled_match_played_again_in_a_new_room_takes_its_stake_once) {
    for (int play = 0; play < 2; ++play) {
        auto alice = signed_in("alice", alice_);
        alice->client().create_room("FirstLeagueMatch.1.2-3", net::RoomOptions{false, true, 2});
        alice->expect(RelayEventKind::JoinedRoom);
        auto bob = signed_in("bob", bob_);
        bob->client().join_room("FirstLeagueMatch.1.2-3");
        bob->expect(RelayEventKind::JoinedRoom);
        bob->client().rpc("LoadGameScene", net::RpcTarget::AllBuffered);
        for (auto* player : {alice.get(), bob.get()}) {
            const auto stake = player->expect(RelayEventKind::StakeTaken);
            EXPECT_EQ(stake.stake, 100) << "play " << play;
            EXPECT_EQ(stake.wallet_coins, 900) << "play " << play;
        }
        // Both leave before a decision; the room goes with them.
        alice->client().disconnect();
        bob->client().disconnect();
        // The next round must not begin while the old room exists, or it would meet that room and
        // not create a new one.
        ASSERT_TRUE(eventually([&] { return relay_.server().room_count() == 0; }));
    }
    // A stake taken in each round would have left 800.
    EXPECT_EQ(wallet_of("alice@x.io", "pw-a-secret"), 900);
    EXPECT_EQ(wallet_of("bob@x.io", "pw-b-secret"), 900);
}

} // namespace
} // namespace wickspin::relay
