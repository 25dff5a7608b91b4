// What strangers may send a running relay: its frame budget per connection (on a manual clock),
// each player's share of a room's buffer, and the seats of the rooms matchmaking takes.
#include <gtest/gtest.h>

#include "protocol/relay_messages.h"
#include "testsupport/server/manual_relay_clock.h"
#include "testsupport/server/relay_test_harness.h"

namespace wickspin::relay {
namespace {

using namespace testing;
using net::RelayEvent;
using net::RelayEventKind;

// The next frame's op, or its code when it is a refusal ("nothing" when none came).
std::string answer_of(RawSocket& socket) {
    const auto frame = socket.read_text();
    if (!frame) return "nothing";
    return op_of(*frame) == "error" ? code_of(*frame) : op_of(*frame);
}

RelaySettings budget_settings() {
    auto settings = quick_settings();
    settings.max_frames_per_second = 10;
    settings.max_frame_burst = 5;
    return settings;
}

TEST(RelayFrameBudget, frames_beyond_the_burst_are_refused_until_time_refills_the_budget) {
    const auto clock = std::make_shared<ManualRelayClock>();
    RunningRelay relay(budget_settings(), clock);
    RawSocket raw(relay.port());
    raw.say_hello(); // the first of the burst of five
    const auto ping = [&] {
        raw.send_text(protocol::request::ping(7));
        return answer_of(raw);
    };
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ping(), "pong") << i;
    EXPECT_EQ(ping(), "rate_limited");
    clock->advance(100ms); // one frame's worth at ten a second
    EXPECT_EQ(ping(), "pong");
    EXPECT_EQ(ping(), "rate_limited");
    clock->advance(60s); // a long pause refills the budget no further than the burst
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ping(), "pong") << i;
    EXPECT_EQ(ping(), "rate_limited");
}

// A player floods its room with calls to all; its opponent reads nothing meanwhile, as on a slow
// link. The flooder must be the one stopped: closed for its refused frames, while the opponent
// gets only what the budget let through and stays.
TEST(RelayFrameBudget, a_flooding_player_is_closed_and_its_opponent_on_a_slow_link_stays) {
    auto settings = budget_settings();
    settings.max_frame_burst = 40;
    settings.heartbeat_timeout = 120s; // the opponent does not read, so it cannot answer pings
    const auto clock = std::make_shared<ManualRelayClock>();
    RunningRelay relay(settings, clock);
    RawSocket opponent(relay.port(), "/relay", 4096);
    opponent.say_hello("opponent", "o");
    opponent.send_text(protocol::request::create_room("match", true, true, 2));
    ASSERT_EQ(answer_of(opponent), "joined");

    net::RelayClient flooder(net::RelayClientSettings{relay.url(), "wickspin", "1", 5s, 120s});
    flooder.connect("flooder", "f");
    bool closed = false;
    bool opponent_dropped = false;
    bool joined = false;
    long long answered = 0;
    std::vector<std::string> refusals;
    const auto take_events = [&] {
        for (const auto& event : flooder.poll()) {
            if (event.kind == RelayEventKind::ConnectedToMaster) flooder.join_room("match");
            if (event.kind == RelayEventKind::JoinedRoom) joined = true;
            if (event.kind == RelayEventKind::RpcReceived) ++answered;
            if (event.kind == RelayEventKind::Error) {
                ++answered;
                refusals.push_back(event.code);
            }
            if (event.kind == RelayEventKind::PlayerLeft) opponent_dropped = true;
            if (event.kind == RelayEventKind::Disconnected) closed = true;
        }
    };
    ASSERT_TRUE(eventually([&] {
        take_events();
        return joined;
    }));

    // Far more than the opponent's output queue and socket buffers hold, were it all passed on.
    const std::vector<int> wide_args(16, 1'000'000'000);
    constexpr int burst = 200;
    long long sent = 0;
    for (int round = 0; round < 200 && !closed && !opponent_dropped; ++round) {
        for (int i = 0; i < burst; ++i) flooder.rpc("Flood", net::RpcTarget::All, wide_args);
        sent += burst;
        ASSERT_TRUE(eventually([&] {
            take_events();
            return closed || opponent_dropped || answered >= sent;
        })) << "the flooder stopped getting answers";
    }
    EXPECT_TRUE(closed) << "the flooder was never stopped after " << sent << " calls";
    EXPECT_FALSE(opponent_dropped);
    ASSERT_FALSE(refusals.empty());
    EXPECT_EQ(refusals.front(), "rate_limited");
    EXPECT_EQ(refusals.back(), "too_many_errors");

    // The opponent now reads what it was sent: the calls the budget let through, then the leave.
    EXPECT_EQ(answer_of(opponent), "player_entered");
    int calls = 0;
    std::string answer;
    while ((answer = answer_of(opponent)) == "rpc") ++calls;
    EXPECT_EQ(answer, "player_left");
    EXPECT_LE(calls, settings.max_frame_burst);
    opponent.send_text(protocol::request::ping(1));
    EXPECT_EQ(answer_of(opponent), "pong");
}

struct BufferCase {
    const char* what;
    std::size_t room_count_limit;
    std::size_t room_bytes_limit;
    std::string frame;
    std::string echo; // the op every player gets for it
    RelayEventKind replayed;
    int kept; // half the room's buffer: a room seats two
};

void PrintTo(const BufferCase& test, std::ostream* out) { *out << test.what; }

class RelayRoomBuffer : public ::testing::TestWithParam<BufferCase> {};

// A player alone in its room keeps sending what the room keeps for later joiners: beyond its share
// each is refused whole, the joiner gets the replay and stays, and may keep its own share.
TEST_P(RelayRoomBuffer, keeps_each_players_share_and_refuses_the_rest_whole) {
    const auto& test = GetParam();
    auto settings = quick_settings();
    settings.max_room_buffered = test.room_count_limit;
    settings.max_room_buffered_bytes = test.room_bytes_limit;
    RunningRelay relay(settings);
    RawSocket flooder(relay.port());
    flooder.say_hello("flooder", "f");
    flooder.send_text(protocol::request::create_room("flooded", true, true, 2));
    ASSERT_EQ(answer_of(flooder), "joined");
    for (int i = 0; i < test.kept + 2; ++i) flooder.send_text(test.frame);
    for (int i = 0; i < test.kept; ++i) EXPECT_EQ(answer_of(flooder), test.echo) << test.what << " " << i;
    EXPECT_EQ(answer_of(flooder), "buffer_full") << test.what;
    EXPECT_EQ(answer_of(flooder), "buffer_full") << test.what;

    TestPlayer joiner(relay.url(), "joiner", "");
    joiner.connect_and_wait();
    joiner.client().join_room("flooded");
    joiner.expect(RelayEventKind::JoinedRoom);
    joiner.client().rpc("Mine", net::RpcTarget::AllBuffered);
    // The replay comes right after the join, so it is all in once the joiner's own call is back.
    joiner.expect(RelayEventKind::RpcReceived, [](const RelayEvent& e) { return e.method == "Mine"; });
    const auto replayed = joiner.all_of(test.replayed);
    const auto flooders = std::count_if(replayed.begin(), replayed.end(), [](const RelayEvent& e) { return e.actor == 1; });
    EXPECT_EQ(flooders, test.kept) << test.what;
    EXPECT_TRUE(joiner.all_of(RelayEventKind::Error).empty()) << test.what;
    EXPECT_TRUE(joiner.all_of(RelayEventKind::Disconnected).empty()) << test.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RelayRoomBuffer,
    ::testing::Values(BufferCase{"buffered calls by number", 8, 16 * 1024, protocol::request::rpc("Banner", true, {}), "rpc",
                                 RelayEventKind::RpcReceived, 4},
                      BufferCase{"spawns by number", 8, 16 * 1024, protocol::request::instantiate("Player"), "spawned",
                                 RelayEventKind::ObjectSpawned, 4},
                      // Each call is about 216 bytes kept: four fit a share of 1,000 bytes, a fifth does not.
                      BufferCase{"buffered calls by bytes", 512, 2000,
                                 protocol::request::rpc("Flood", true, std::vector<int>(16, 1'000'000'000)), "rpc",
                                 RelayEventKind::RpcReceived, 4}));

// Spin results are not kept: a player whose share of the buffer is used up still spins, and a
// later joiner replays the room's set-up, not the balls played before it came.
TEST(RelayRoomBuffer, spin_results_take_no_share_and_are_not_replayed) {
    auto settings = quick_settings();
    settings.max_room_buffered = 2; // one item each
    RunningRelay relay(settings);
    RawSocket alice(relay.port());
    alice.say_hello("alice", "a");
    alice.send_text(protocol::request::create_room("room", true, true, 2));
    ASSERT_EQ(answer_of(alice), "joined");
    alice.send_text(protocol::request::rpc("Setup", true, {}));
    ASSERT_EQ(answer_of(alice), "rpc");
    for (int i = 0; i < 3; ++i) {
        alice.send_text(protocol::request::spin());
        EXPECT_EQ(answer_of(alice), "spin_result") << i;
    }
    alice.send_text(protocol::request::rpc("More", true, {}));
    EXPECT_EQ(answer_of(alice), "buffer_full") << "the share held the one call, not the spins";

    TestPlayer bob(relay.url(), "bob", "");
    bob.connect_and_wait();
    bob.client().join_room("room");
    bob.expect(RelayEventKind::JoinedRoom);
    bob.client().request_spin();
    // The replay comes right after the join, so it is all in once bob's own spin is back.
    EXPECT_EQ(bob.expect(RelayEventKind::SpinResult).actor, 2);
    const auto replayed = bob.all_of(RelayEventKind::RpcReceived);
    ASSERT_EQ(replayed.size(), 1U);
    EXPECT_EQ(replayed[0].method, "Setup");
    EXPECT_EQ(bob.all_of(RelayEventKind::SpinResult).size(), 1U);
    EXPECT_EQ(answer_of(alice), "player_entered");
    EXPECT_EQ(answer_of(alice), "spin_result");
}

// A stranger's room of sixteen seats once took the players that random matchmaking paired, and
// heard every spin of their match. The relay seats two, as the game does.
TEST(RelayMatchmaking, a_room_of_more_seats_is_refused_and_random_matchmaking_pairs_the_players) {
    RunningRelay relay;
    RawSocket stranger(relay.port());
    stranger.say_hello("stranger", "x");
    stranger.send_text(protocol::request::create_room("RoomforRandomOption1", true, true, 16));
    EXPECT_EQ(answer_of(stranger), "bad_field");

    TestPlayer alice(relay.url(), "alice", "");
    alice.connect_and_wait();
    alice.client().join_random_room();
    EXPECT_EQ(alice.expect(RelayEventKind::JoinRandomFailed).code, "no_room");
    alice.create_and_wait("RoomforRandomOption2");
    TestPlayer bob(relay.url(), "bob", "");
    bob.connect_and_wait();
    bob.join_random_and_wait();
    EXPECT_EQ(bob.client().room_name(), "RoomforRandomOption2");
    EXPECT_EQ(bob.client().players().size(), 2U);
    EXPECT_EQ(alice.expect(RelayEventKind::PlayerEntered).player.nickname, "bob");
}

} // namespace
} // namespace wickspin::relay
