// The tests' bad network on its own, between the real client transport and a relay on loopback.
#include <gtest/gtest.h>

#include "testsupport/net/tcp_proxy.h"
#include "testsupport/server/relay_test_harness.h"

namespace wickspin::testsupport {
namespace {

using net::RelayEventKind;
using relay::testing::RunningRelay;
using relay::testing::TestPlayer;
using namespace std::chrono_literals;

// Two players in one room, the second behind the proxy.
struct ThroughProxy : ::testing::Test {
    RunningRelay relay;
    TcpProxy proxy{"127.0.0.1:" + std::to_string(relay.port())};
    TestPlayer direct{relay.url(), "direct", ""};
    TestPlayer behind{"ws://" + proxy.address() + "/relay", "behind", ""};

    void SetUp() override {
        direct.connect_and_wait();
        direct.create_and_wait("proxied");
        behind.connect_and_wait();
        behind.client().join_room("proxied");
        behind.expect(RelayEventKind::JoinedRoom);
        direct.expect(RelayEventKind::PlayerEntered);
    }
};

TEST_F(ThroughProxy, a_hold_stops_every_byte_until_it_ends_and_then_passes_them_in_order) {
    proxy.HoldUntilReleased();
    for (int i = 0; i < 3; ++i) direct.client().request_spin();
    for (int i = 0; i < 3; ++i) direct.expect(RelayEventKind::SpinResult);
    EXPECT_TRUE(behind.stays_without(RelayEventKind::SpinResult, 300ms));
    proxy.Release();
    const auto sent = direct.all_of(RelayEventKind::SpinResult);
    for (const auto& result : sent) {
        EXPECT_EQ(behind.expect(RelayEventKind::SpinResult).sector, result.sector) << "in the order the relay sent them";
    }
    // A timed hold ends by itself.
    proxy.Hold(200ms);
    direct.client().request_spin();
    behind.expect(RelayEventKind::SpinResult);
}

TEST_F(ThroughProxy, a_reset_ends_the_connection_on_both_sides_and_a_cut_refuses_new_ones_for_a_time) {
    proxy.Reset();
    behind.expect(RelayEventKind::Disconnected);
    direct.expect(RelayEventKind::PlayerLeft);
    EXPECT_EQ(proxy.Open(), 0U);
    proxy.Cut(60s);
    behind.client().connect("behind", "");
    behind.expect(RelayEventKind::ConnectFailed);
    proxy.Cut(0ms);
    behind.connect_and_wait();
    EXPECT_EQ(proxy.Accepted(), 3U);
}

} // namespace
} // namespace wickspin::testsupport
