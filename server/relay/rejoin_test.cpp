// A player whose connection drops keeps its place in a match that has begun, takes it back with
// its rejoin secret, and hears the balls it missed: the relay on loopback, the real client
// transport, and a TCP proxy between one player and the relay that resets or holds its line.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "server/relay/ball_log.h"
#include "testsupport/net/tcp_proxy.h"
#include "testsupport/server/relay_test_harness.h"

namespace wickspin::relay {
namespace {

using namespace testing;
using net::RelayEventKind;

RelaySettings with_rejoin(std::chrono::milliseconds rejoin_ttl) {
    auto settings = quick_settings();
    settings.rejoin_ttl = rejoin_ttl;
    return settings;
}

// Two guests in a room, the second behind the proxy; `start` begins the match as the game does.
class Rejoin : public ::testing::Test {
protected:
    explicit Rejoin(std::chrono::milliseconds rejoin_ttl = 20s) : relay_(with_rejoin(rejoin_ttl)) {}

    void SetUp() override {
        host_.connect_and_wait();
        host_.create_and_wait("match");
        away_.connect_and_wait();
        away_.client().join_room("match");
        away_.expect(RelayEventKind::JoinedRoom);
        host_.expect(RelayEventKind::PlayerEntered);
    }
    void start() {
        host_.client().rpc(std::string(protocol::match_start_method), net::RpcTarget::AllBuffered);
        away_.expect(RelayEventKind::RpcReceived);
        host_.expect(RelayEventKind::RpcReceived);
    }
    // The line of the second player breaks: the relay sees a reset, not a goodbye.
    void drop() {
        proxy_.Reset();
        away_.expect(RelayEventKind::Disconnected);
    }
    std::vector<int> sectors_of(TestPlayer& player) {
        std::vector<int> sectors;
        for (const auto& result : player.all_of(RelayEventKind::SpinResult)) sectors.push_back(result.sector);
        return sectors;
    }

    RunningRelay relay_;
    testsupport::TcpProxy proxy_{"127.0.0.1:" + std::to_string(relay_.port())};
    TestPlayer host_{relay_.url(), "host", ""};
    TestPlayer away_{"ws://" + proxy_.address() + "/relay", "away", ""};
};

TEST_F(Rejoin, a_dropped_player_takes_its_place_back_and_hears_the_balls_it_missed_in_order) {
    start();
    host_.client().request_spin();
    away_.expect(RelayEventKind::SpinResult);
    const int actor = away_.client().local_actor();
    drop();
    const auto left = host_.expect(RelayEventKind::PlayerLeft);
    EXPECT_TRUE(left.inactive);
    EXPECT_GT(left.kept_ms, 15'000) << "the room keeps the place for the rejoin time-to-live";
    for (int i = 0; i < 3; ++i) host_.client().request_spin();
    for (int i = 0; i < 4; ++i) host_.expect(RelayEventKind::SpinResult);

    ASSERT_TRUE(away_.client().reconnect_and_rejoin());
    const auto back = away_.expect(RelayEventKind::JoinedRoom, [](const net::RelayEvent& event) { return event.rejoined; });
    EXPECT_EQ(back.actor, actor) << "under its old actor number";
    EXPECT_EQ(host_.expect(RelayEventKind::PlayerEntered).actor, actor);
    for (int i = 0; i < 3; ++i) away_.expect(RelayEventKind::SpinResult);
    EXPECT_EQ(sectors_of(away_), sectors_of(host_)) << "every ball once, in the relay's order";
    EXPECT_TRUE(away_.all_of(RelayEventKind::RpcReceived).size() == 1U) << "the match start is not sent again";
    // Live again.
    away_.client().request_spin();
    host_.expect(RelayEventKind::SpinResult);
    away_.expect(RelayEventKind::SpinResult);
    EXPECT_EQ(sectors_of(away_), sectors_of(host_));
}

TEST_F(Rejoin, the_place_is_kept_only_for_a_dropped_player_of_a_match_that_has_begun) {
    // In the lobby a drop is leaving: the room takes a new player at once.
    drop();
    EXPECT_FALSE(host_.expect(RelayEventKind::PlayerLeft).inactive);
    ASSERT_TRUE(away_.client().reconnect_and_rejoin());
    EXPECT_EQ(away_.expect(RelayEventKind::JoinRoomFailed).code, "room_closed") << "no place kept, and no new one given";
}

TEST_F(Rejoin, a_player_who_closes_the_connection_has_left_even_in_a_match) {
    start();
    away_.client().disconnect();
    const auto left = host_.expect(RelayEventKind::PlayerLeft);
    EXPECT_FALSE(left.inactive) << "a goodbye is a departure";
}

TEST_F(Rejoin, no_other_player_takes_the_place_not_by_name_nor_by_a_wrong_secret) {
    start();
    drop();
    host_.expect(RelayEventKind::PlayerLeft);
    // A guest of the same name, and one who guesses a secret.
    TestPlayer impostor(relay_.url(), "away", "");
    impostor.connect_and_wait();
    impostor.client().join_room("match");
    EXPECT_EQ(impostor.expect(RelayEventKind::JoinRoomFailed).code, "room_closed");
    RawSocket raw(relay_.port());
    raw.say_hello("away", "");
    const protocol::Rejoin guess{std::string(32, '0'), 0};
    raw.send_text(protocol::request::join_room("match", {}, &guess));
    const auto answer = raw.read_text();
    ASSERT_TRUE(answer);
    EXPECT_EQ(code_of(*answer), "room_closed");
    // The rightful player still can.
    ASSERT_TRUE(away_.client().reconnect_and_rejoin());
    EXPECT_TRUE(away_.expect(RelayEventKind::JoinedRoom).rejoined);
}

// The player's old connection is held, not broken: the relay has not noticed, yet the player is
// back on a new one. The new connection takes the place and the old one is closed.
TEST_F(Rejoin, a_new_connection_takes_the_place_from_an_old_one_that_went_quiet) {
    start();
    proxy_.HoldUntilReleased();
    host_.client().request_spin();
    host_.expect(RelayEventKind::SpinResult);
    // The place's secret as the held client knows it, taken to the new connection.
    ASSERT_TRUE(away_.client().can_rejoin());
    const auto secret = away_.all_of(RelayEventKind::JoinedRoom).back().rejoin_secret;
    const protocol::Rejoin place{secret, 0};
    RawSocket raw(relay_.port());
    raw.say_hello("away", "");
    raw.send_text(protocol::request::join_room("match", {}, &place));
    std::vector<std::string> ops;
    for (int i = 0; i < 2; ++i) ops.push_back(op_of(raw.read_text().value_or("")));
    EXPECT_EQ(ops, (std::vector<std::string>{"joined", "spin_result"})) << "the ball the old connection never got";
    EXPECT_TRUE(host_.stays_without(RelayEventKind::PlayerLeft)) << "the player never left";
    proxy_.Release();
    away_.expect(RelayEventKind::Disconnected);
    host_.client().request_spin();
    const auto live = raw.read_text();
    ASSERT_TRUE(live);
    EXPECT_EQ(op_of(*live), "spin_result");
}

class RejoinTooLate : public Rejoin {
protected:
    RejoinTooLate() : Rejoin(600ms) {}
};

TEST_F(RejoinTooLate, a_player_not_back_in_time_has_left_for_good_and_its_place_is_gone) {
    start();
    drop();
    EXPECT_TRUE(host_.expect(RelayEventKind::PlayerLeft).inactive);
    const auto gone = host_.expect(RelayEventKind::PlayerLeft);
    EXPECT_FALSE(gone.inactive) << "told again, now for good";
    ASSERT_TRUE(away_.client().reconnect_and_rejoin());
    EXPECT_EQ(away_.expect(RelayEventKind::JoinRoomFailed).code, "room_closed");
}

// Both drop; the host comes back first and then leaves for good; the other, back later, hears that
// after the balls it missed.
TEST_F(Rejoin, a_returning_player_hears_of_an_opponent_who_left_meanwhile_after_its_balls) {
    start();
    host_.client().request_spin();
    away_.expect(RelayEventKind::SpinResult);
    drop();
    host_.client().request_spin();
    host_.client().leave_room(false);
    host_.expect(RelayEventKind::LeftRoom);
    ASSERT_TRUE(away_.client().reconnect_and_rejoin());
    away_.expect(RelayEventKind::JoinedRoom);
    away_.expect(RelayEventKind::SpinResult); // the second ball; it had the first
    EXPECT_FALSE(away_.expect(RelayEventKind::PlayerLeft).inactive);
    const auto order = away_.kinds_in_order();
    const auto last_spin = std::find(order.rbegin(), order.rend(), RelayEventKind::SpinResult);
    const auto departure = std::find(order.rbegin(), order.rend(), RelayEventKind::PlayerLeft);
    EXPECT_LT(departure - order.rbegin(), last_spin - order.rbegin()) << "the departure comes after the balls";
}

TEST(BallLogShape, it_reads_as_the_room_its_players_and_its_balls_in_order) {
    BallLog log;
    log.room = "R";
    log.started = std::chrono::system_clock::time_point(std::chrono::milliseconds(1000));
    log.players = {{1, "Ana", "17"}, {2, "Ben", ""}};
    log.balls = {{2, 7, log.started + 5s}, {1, 11, log.started + 10s}};
    EXPECT_EQ(to_json(log), nlohmann::json::parse(R"({"room":"R","started_at_ms":1000,
        "players":[{"actor":1,"nickname":"Ana","account":"17"},{"actor":2,"nickname":"Ben","guest":true}],
        "balls":[{"asker":2,"sector":7,"at_ms":6000},{"asker":1,"sector":11,"at_ms":11000}]})"));
}

} // namespace
} // namespace wickspin::relay
