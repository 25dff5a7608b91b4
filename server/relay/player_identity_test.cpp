// Who a player is in a room: the relay asks the real backend on loopback about session tokens.
#include <filesystem>

#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include "testsupport/net/tcp_proxy.h"
#include "testsupport/server/api_test_support.h"
#include "testsupport/server/relay_test_harness.h"

namespace wickspin::relay {
namespace {

using namespace testing;
using net::RelayEventKind;
namespace api_support = api::testing;
using boost::asio::ip::tcp;

constexpr const char* kServiceKey = "player-identity-test-service-key";

// A backend with two accounts, and a relay that checks tokens with it and takes the stakes of the
// signed-in matches there.
class PlayerIdentity : public ::testing::Test {
protected:
    static api::ApiSettings backend_settings(const std::filesystem::path& folder) {
        auto settings = api_support::test_settings(folder);
        settings.service_key = kServiceKey;
        return settings;
    }
    static RelaySettings settings_with_ttl() {
        auto settings = quick_settings();
        settings.player_ttl = 600ms;
        settings.service_key = kServiceKey;
        return settings;
    }
    tcp::endpoint backend_endpoint() { return {boost::asio::ip::make_address("127.0.0.1"), backend_.port()}; }

    api_support::ScratchDir scratch_;
    api_support::RunningBackend backend_{backend_settings(scratch_.path())};
    api_support::SignedIn alice_account_ = api_support::sign_up_and_in(backend_.port(), "Alice", "alice@x.io", "pw-a-secret");
    api_support::SignedIn bob_account_ = api_support::sign_up_and_in(backend_.port(), "Bob", "bob@x.io", "pw-b-secret");
    RunningRelay relay_{settings_with_ttl(), 0, backend_endpoint()};
};

TEST_F(PlayerIdentity, a_signed_in_player_is_shown_with_the_account_the_token_belongs_to) {
    // Alice claims Bob's id, but her token says who she is.
    // Her room request follows the hello at once: it waits for the backend's answer, unrefused.
    TestPlayer alice(relay_.url(), "alice", bob_account_.user_id);
    alice.client().connect("alice", bob_account_.user_id, alice_account_.token);
    alice.client().create_room("room");
    alice.expect(RelayEventKind::ConnectedToMaster);
    alice.expect(RelayEventKind::JoinedRoom);
    EXPECT_TRUE(alice.all_of(RelayEventKind::Error).empty());
    EXPECT_EQ(alice.client().user_id(), alice_account_.user_id);

    TestPlayer guest(relay_.url(), "guest", alice_account_.user_id);
    guest.connect_and_wait();
    EXPECT_EQ(guest.client().user_id(), "");
    guest.join_random_and_wait();
    ASSERT_EQ(guest.client().players().size(), 2U);
    EXPECT_EQ(guest.client().players()[0].user_id, alice_account_.user_id);
    EXPECT_EQ(guest.client().players()[1].user_id, "");
}

TEST_F(PlayerIdentity, a_token_the_backend_does_not_know_is_refused) {
    TestPlayer mallory(relay_.url(), "mallory", alice_account_.user_id);
    mallory.client().connect("mallory", alice_account_.user_id, "not-a-session-token");
    EXPECT_EQ(mallory.expect(RelayEventKind::Error).code, "user_refused");
    mallory.expect(RelayEventKind::ConnectFailed);
}

TEST_F(PlayerIdentity, a_token_cannot_be_checked_without_a_backend_and_is_refused) {
    // Nothing listens on the backend port once this backend has stopped.
    backend_.server().stop();
    TestPlayer alice(relay_.url(), "alice", "");
    alice.client().connect("alice", "", alice_account_.token);
    EXPECT_EQ(alice.expect(RelayEventKind::Error).code, "user_refused");
    alice.expect(RelayEventKind::ConnectFailed);
    // A guest still plays.
    TestPlayer guest(relay_.url(), "guest", "");
    guest.connect_and_wait();
}

TEST_F(PlayerIdentity, an_inactive_place_comes_back_to_its_account_and_to_no_one_who_claims_it) {
    TestPlayer alice(relay_.url(), "alice", "");
    alice.use_token(alice_account_.token);
    alice.connect_and_wait();
    alice.create_and_wait("room");
    alice.client().instantiate("Player");
    TestPlayer bob(relay_.url(), "bob", "");
    bob.use_token(bob_account_.token);
    bob.connect_and_wait();
    bob.join_random_and_wait();
    bob.expect(RelayEventKind::ObjectSpawned);

    alice.client().leave_room(true);
    EXPECT_TRUE(bob.expect(RelayEventKind::PlayerLeft).inactive);
    bob.expect(RelayEventKind::MasterClientSwitched);
    EXPECT_TRUE(bob.client().is_master_client());
    alice.expect(RelayEventKind::LeftRoom);

    // A guest claiming Alice's id does not get her place.
    TestPlayer mallory(relay_.url(), "mallory", alice_account_.user_id);
    mallory.connect_and_wait();
    mallory.client().join_room("room");
    EXPECT_EQ(mallory.expect(RelayEventKind::JoinRoomFailed).code, "room_full");

    alice.client().join_room("room");
    alice.expect(RelayEventKind::JoinedRoom);
    EXPECT_EQ(alice.client().local_actor(), 1);
    alice.expect(RelayEventKind::ObjectSpawned);

    alice.client().leave_room(true);
    bob.expect(RelayEventKind::PlayerLeft);
    // Once its time-to-live is over, the place and the spawn go.
    bob.expect(RelayEventKind::ObjectRemoved);
    TestPlayer carol(relay_.url(), "carol", "");
    carol.connect_and_wait();
    carol.join_random_and_wait();
    EXPECT_EQ(carol.client().local_actor(), 3);
}

// A signed-in player's place after a drop: taken back only by the same verified account, the
// rejoin secret alone is not enough.
TEST_F(PlayerIdentity, a_dropped_accounts_place_comes_back_to_that_account_and_not_to_another_with_its_secret) {
    testsupport::TcpProxy proxy("127.0.0.1:" + std::to_string(relay_.port()));
    TestPlayer alice("ws://" + proxy.address() + "/relay", "alice", "");
    alice.use_token(alice_account_.token);
    alice.connect_and_wait();
    alice.create_and_wait("match");
    TestPlayer bob(relay_.url(), "bob", "");
    bob.use_token(bob_account_.token);
    bob.connect_and_wait();
    bob.client().join_room("match");
    bob.expect(RelayEventKind::JoinedRoom);
    bob.client().rpc(std::string(protocol::match_start_method), net::RpcTarget::AllBuffered);
    alice.expect(RelayEventKind::RpcReceived);
    const auto secret = alice.all_of(RelayEventKind::JoinedRoom).back().rejoin_secret;
    proxy.Reset();
    EXPECT_TRUE(bob.expect(RelayEventKind::PlayerLeft).inactive);

    // Bob's own second connection, with Alice's secret: the place is not his.
    RawSocket raw(relay_.port());
    raw.send_text(protocol::request::hello("wickspin", "1", "alice", alice_account_.user_id, bob_account_.token));
    ASSERT_EQ(op_of(raw.read_text().value_or("")), "welcome");
    const protocol::Rejoin stolen{secret, 0};
    raw.send_text(protocol::request::join_room("match", {}, &stolen));
    EXPECT_EQ(code_of(raw.read_text().value_or("")), "room_closed");

    ASSERT_TRUE(alice.client().reconnect_and_rejoin());
    const auto back = alice.expect(RelayEventKind::JoinedRoom, [](const net::RelayEvent& event) { return event.rejoined; });
    EXPECT_EQ(back.actor, 1);
    EXPECT_EQ(alice.client().user_id(), alice_account_.user_id) << "checked with the backend again";
    EXPECT_EQ(bob.expect(RelayEventKind::PlayerEntered).player.user_id, alice_account_.user_id);
    ASSERT_EQ(bob.client().players().size(), 2U);
    EXPECT_EQ(bob.client().players()[0].actor, 1) << "back in its place in the join order";
}

} // namespace
} // namespace wickspin::relay
