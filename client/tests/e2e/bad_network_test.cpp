// Online play through the real relay binary on a bad network: a TCP proxy of the test's own between
// a device and the relay delays, holds and resets the connection, the way a phone's network does in
// a lift or a tunnel. The devices run on virtual clocks.
#include <algorithm>
#include <thread>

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
    testsupport::TcpProxy proxy{relay.address()};

    // A device whose connection goes through the proxy.
    [[nodiscard]] std::string ProxiedUrl() const { return "ws://" + proxy.address() + "/relay"; }

    // A match between `behind` the proxy (the master client, the chaser) and the batter on the relay
    // itself, started and waiting for the batter's first ball.
    std::unique_ptr<OnlineDevice> behind;
    std::unique_ptr<OnlineDevice> batter;
    std::vector<OnlineDevice*> both;
    void StartBehindProxy(const std::string& name) {
        behind = ConnectGuest(ProxiedUrl(), name);
        batter = ConnectGuest(relay.url(), "Batter");
        both = {behind.get(), batter.get()};
        ASSERT_NO_FATAL_FAILURE(StartMatch(*behind, *batter));
        // Paced, so that the relay's part of the scene's start keeps up on a loaded machine.
        ASSERT_TRUE(AdvanceUntil(
            both, [&] { return SpinOffered(*batter); }, 10));
    }
    // The batter asks for its next ball and the clocks stand still until the relay's answer has
    // reached `waiting` (each of them has the ball on its wheel): a slow relay never lets the wait
    // for a ball run out in game time.
    void SpinAndSettle(std::size_t ball, const std::vector<OnlineDevice*>& waiting) {
        batter->Press("SpinButton");
        ASSERT_TRUE(Settle(both,
                           [&] {
                               return std::all_of(waiting.begin(), waiting.end(),
                                                  [&](OnlineDevice* device) { return device->spins.size() == ball; });
                           }))
            << "the relay never answered ball " << ball;
    }
};

// The batter plays three balls while the other device's line is held; the held device then gets
// the three results in one burst and scores each of them, in order, as the batter did.
TEST_F(BadNetwork, a_stall_delivers_its_balls_in_a_burst_and_every_one_is_scored_in_order) {
    ASSERT_NO_FATAL_FAILURE(StartBehindProxy("Held"));
    auto& held = behind;

    proxy.HoldUntilReleased();
    for (std::size_t ball = 1; ball <= 3; ++ball) {
        ASSERT_NO_FATAL_FAILURE(SpinAndSettle(ball, {batter.get()}));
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

// While a device's line is down, both devices are driven at five times real time: the reconnection's
// waits are game time, the line's cut and the relay's time-to-live real time.
constexpr auto kFiveTimesRealTime = 10ms;

bool ShowsBanner(OnlineDevice& device, const std::string& text) {
    return device.Shown("ConnectionBanner") && device.Label("ConnectionBanner").starts_with(text);
}

// A device's line is cut for three seconds mid-match, the way a tunnel cuts it: it says
// "Reconnecting...", takes its place back once the line is up, hears the balls the batter played
// meanwhile, and the match ends with the same balls and opposite verdicts. The other device waits
// with "Opponent reconnecting..." and its countdown, and wins nothing by the departure.
TEST_F(BadNetwork, a_cut_line_reconnects_to_its_place_and_the_match_ends_with_the_same_balls) {
    ASSERT_NO_FATAL_FAILURE(StartBehindProxy("Cut"));
    auto& cut = behind;
    ASSERT_NO_FATAL_FAILURE(SpinAndSettle(1, both));
    ASSERT_TRUE(AdvanceUntil(
        both, [&] { return cut->scored.size() == 1 && batter->scored.size() == 1; }, 10, 0ms));

    proxy.Cut(3s);
    ASSERT_TRUE(AdvanceUntil(
        both, [&] { return ShowsBanner(*cut, "Reconnecting...") && ShowsBanner(*batter, "Opponent reconnecting... "); }, 5,
        kFiveTimesRealTime));
    const std::string countdown = batter->Label("ConnectionBanner");
    // The batter plays on, one press a ball; the balls wait in the relay's log.
    std::size_t asked_at = 0;
    ASSERT_TRUE(AdvanceUntil(
        both,
        [&] {
            if (batter->scored.size() < 3 && !batter->Turning() && SpinOffered(*batter) && batter->spins.size() != asked_at) {
                asked_at = batter->spins.size();
                batter->Press("SpinButton");
            }
            return batter->scored.size() == 3;
        },
        20, kFiveTimesRealTime));
    EXPECT_NE(batter->Label("ConnectionBanner"), countdown) << "the countdown counts";
    ASSERT_TRUE(AdvanceUntil(
        both, [&] { return cut->scored.size() == 3 && !cut->Shown("ConnectionBanner") && !batter->Shown("ConnectionBanner"); },
        30, kFiveTimesRealTime))
        << cut->Label("ConnectionBanner") << " / " << batter->Label("ConnectionBanner");
    EXPECT_EQ(cut->scored, batter->scored) << "the balls it missed, in order";
    EXPECT_TRUE(batter->verdict.empty()) << "no win by a departure that did not happen";

    ASSERT_TRUE(PlayUntil({cut.get(), kFastFrame}, {batter.get(), kSlowFrame},
                          [&] { return !cut->verdict.empty() && !batter->verdict.empty(); }));
    EXPECT_NE(cut->verdict, batter->verdict);
    EXPECT_EQ(cut->scored, batter->scored);
    for (auto* device : both) {
        device->Run([] { EXPECT_EQ(engine::Engine::Current().prefs().GetInt("Coins"), 900) << "one stake, not two"; });
    }
}

// Every byte of the line held for five seconds, a network gone without a word: the device notices
// within its heartbeat, says "Reconnecting...", and is back in the match once the line is.
TEST_F(BadNetwork, a_line_that_goes_silent_for_five_seconds_is_noticed_and_mended) {
    ASSERT_NO_FATAL_FAILURE(StartBehindProxy("Held"));
    auto& held = behind;
    proxy.Hold(5s);
    batter->Press("SpinButton");
    // The heartbeat is real time: the clocks go at real time until the device notices.
    ASSERT_TRUE(AdvanceUntil(
        both, [&] { return ShowsBanner(*held, "Reconnecting..."); }, 10, 50ms));
    ASSERT_TRUE(AdvanceUntil(
        both, [&] { return !held->Shown("ConnectionBanner") && held->scored.size() == 1 && batter->scored.size() == 1; }, 30,
        kFiveTimesRealTime));
    EXPECT_EQ(held->scored, batter->scored);
    ASSERT_TRUE(PlayUntil({held.get(), kFastFrame}, {batter.get(), kSlowFrame},
                          [&] { return !held->verdict.empty() && !batter->verdict.empty(); }));
    EXPECT_NE(held->verdict, batter->verdict);
    EXPECT_EQ(held->scored, batter->scored);
}

// Two players who look for a random match in the same moment: the proxy holds both lines while
// each asks, then lets both requests reach the relay together. They meet in one room.
TEST_F(BadNetwork, two_players_who_look_for_a_match_at_the_same_moment_meet) {
    auto ann = ConnectGuest(ProxiedUrl(), "Ann");
    auto ben = ConnectGuest(ProxiedUrl(), "Ben");
    const std::vector<OnlineDevice*> pair{ann.get(), ben.get()};
    proxy.HoldUntilReleased();
    ann->Press("RandomMatchButton");
    ben->Press("RandomMatchButton");
    // Both requests go out to the held line (well within the heartbeat).
    for (int frame = 0; frame < 10; ++frame) {
        for (auto* device : pair) device->Tick(0);
        std::this_thread::sleep_for(20ms);
    }
    proxy.Release();
    ASSERT_TRUE(Settle(pair, [&] { return Players(*ann) == 2 && Players(*ben) == 2; })) << RoomOf(*ann) << " / " << RoomOf(*ben);
    EXPECT_EQ(RoomOf(*ann), RoomOf(*ben));
}

// A player whose line stays cut is not back within the room's time-to-live: the other device waits
// that long, then wins by the departure; the cut device tells its player the connection is lost.
struct BadNetworkShortTtl : ::testing::Test {
    RelayProcess relay{{}, "127.0.0.1:0", "rejoin_ttl_ms = 1500\n", {}};
    testsupport::TcpProxy proxy{relay.address()};
};

TEST_F(BadNetworkShortTtl, a_player_not_back_in_time_counts_as_departed) {
    auto gone = ConnectGuest("ws://" + proxy.address() + "/relay", "Gone");
    auto stays = ConnectGuest(relay.url(), "Stays");
    const std::vector<OnlineDevice*> both{gone.get(), stays.get()};
    ASSERT_NO_FATAL_FAILURE(StartMatch(*gone, *stays));
    proxy.Cut(600s);
    ASSERT_TRUE(AdvanceUntil(
        both, [&] { return ShowsBanner(*stays, "Opponent reconnecting..."); }, 5, kFiveTimesRealTime));
    EXPECT_TRUE(stays->verdict.empty());
    ASSERT_TRUE(AdvanceUntil(
        both, [&] { return stays->verdict == "win"; }, 30, kFiveTimesRealTime));
    EXPECT_FALSE(stays->Shown("ConnectionBanner"));
    ASSERT_TRUE(AdvanceUntil(
        {gone.get()}, [&] { return gone->Label("Status") == "Connection lost"; }, 60, kFiveTimesRealTime));
}

} // namespace
} // namespace wickspin::app::testing
