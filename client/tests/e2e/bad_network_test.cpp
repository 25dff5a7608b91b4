// Online play through the real relay binary on a bad network: a TCP proxy of the test's own between
// a device and the relay delays, holds and resets the connection, the way a phone's network does in
// a lift or a tunnel. The devices run on virtual clocks.
#include <gtest/gtest.h>

#include "client/engine/engine.h"
#include "client/game/platform/services.h"
#include "testsupport/client/online_fixture.h"
#include "testsupport/client/online_match.h"
#include "testsupport/net/tcp_proxy.h"

namespace wickspin::app::testing {
namespace {

using namespace std::chrono_literals;

struct BadNetwork : ::testing::Test {
    RelayProcess relay;
    testsupport::TcpProxy proxy{RelayAddress()};

    [[nodiscard]] std::string RelayAddress() const { return relay.url().substr(5, relay.url().rfind('/') - 5); }
    // A device whose connection goes through the proxy.
    [[nodiscard]] std::string ProxiedUrl() const { return "ws://" + proxy.address() + "/relay"; }
};

// The batter plays three balls while the other device's line is held; the held device then gets
// the three results in one burst and scores each of them, in order, as the batter did.
TEST_F(BadNetwork, a_stall_delivers_its_balls_in_a_burst_and_every_one_is_scored_in_order) {
    auto held = ConnectGuest(ProxiedUrl(), "Held");
    auto batter = ConnectGuest(relay.url(), "Batter");
    const std::vector<OnlineDevice*> both{held.get(), batter.get()};
    // The held device is the master client, the chaser; the batter bats first.
    ASSERT_NO_FATAL_FAILURE(StartMatch(*held, *batter));
    ASSERT_TRUE(AdvanceUntil(
        both, [&] { return SpinOffered(*batter); }, 10, 0ms));

    proxy.HoldUntilReleased();
    for (std::size_t ball = 1; ball <= 3; ++ball) {
        batter->Press("SpinButton");
        ASSERT_TRUE(AdvanceUntil(
            both, [&] { return batter->scored.size() == ball && SpinOffered(*batter); }, 10, 0ms));
    }
    EXPECT_TRUE(held->scored.empty()) << "nothing reached the held device";
    proxy.Release();
    ASSERT_TRUE(Settle(both, [&] { return held->spins.size() == 3; }));
    EXPECT_EQ(held->scored.size(), 2U) << "the first two landed as the third came";
    ASSERT_TRUE(AdvanceUntil(
        both, [&] { return held->scored.size() == 3; }, 10, 0ms));
    EXPECT_EQ(held->scored, batter->scored);
    EXPECT_EQ(LegalBalls(*held), LegalBalls(*batter));

    ASSERT_TRUE(PlayUntil({held.get(), kFastFrame}, {batter.get(), kSlowFrame},
                          [&] { return !held->verdict.empty() && !batter->verdict.empty(); }));
    EXPECT_NE(held->verdict, batter->verdict);
    EXPECT_EQ(held->scored, batter->scored) << "the same balls on both devices";
}

} // namespace
} // namespace wickspin::app::testing
