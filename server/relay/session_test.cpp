// One connection against the running relay: hello, heartbeats, time-outs, limits and refused frames.
#include <optional>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "protocol/relay_messages.h"
#include "server/relay/session.h"
#include "testsupport/server/manual_relay_clock.h"
#include "testsupport/server/relay_test_harness.h"

namespace wickspin::relay {
namespace {

using namespace testing;
using net::RelayEvent;
using net::RelayEventKind;
namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;

// RFC 6455 close codes the tests expect: 1008 after a refused hello or a hello that never comes,
// 1009 after an oversized frame, 1001 when the relay stops.
constexpr int close_policy_violation = 1008;
constexpr int close_too_big = 1009;
constexpr int close_going_away = 1001;

// A room of two players that must keep working whatever another connection does.
struct BystanderRoom {
    // The order matters: the room has to exist before bob asks for it by name, and his JoinedRoom
    // is awaited so that both seats are taken before a test starts to disturb the relay.
    explicit BystanderRoom(const std::string& url) : alice(url, "alice", "a"), bob(url, "bob", "b") {
        alice.connect_and_wait();
        alice.create_and_wait("bystanders");
        bob.connect_and_wait();
        bob.client().join_room("bystanders");
        bob.expect(RelayEventKind::JoinedRoom);
    }
    // One spin checks the whole path: alice's request must reach the relay, and the result must
    // come back to both players with the same sector. That bob saw no PlayerLeft shows that alice
    // did not drop out in between.
    void still_spins() {
        alice.client().request_spin();
        const auto at_alice = alice.expect(RelayEventKind::SpinResult);
        const auto at_bob = bob.expect(RelayEventKind::SpinResult);
        EXPECT_EQ(at_alice.sector, at_bob.sector);
        EXPECT_TRUE(bob.all_of(RelayEventKind::PlayerLeft).empty());
    }
    TestPlayer alice;
    TestPlayer bob;
};

// Nothing read becomes an empty JSON object, and each fallback given to value() differs from the
// expected value, so a silent relay or a field left out of the welcome fails an expectation
// instead of passing by default.
TEST(RelayHello, hello_without_a_token_is_welcomed_as_a_guest_whatever_user_id_it_claims) {
    RunningRelay relay;
    RawSocket raw(relay.port());
    raw.send_text(protocol::request::hello("wickspin", "1", "alice", "user-7"));
    const auto welcome = nlohmann::json::parse(raw.read_text().value_or("{}"));
    EXPECT_EQ(welcome.value("op", ""), "welcome");
    EXPECT_EQ(welcome.value("protocol", 0), protocol::relay_protocol_version);
    EXPECT_EQ(welcome.value("nickname", ""), "alice");
    EXPECT_EQ(welcome.value("user_id", "missing"), "");
}

struct RefusedHello {
    std::string frame;
    std::string code;
};

class RelayHelloRefused : public ::testing::TestWithParam<RefusedHello> {};

// Two things are checked in order: the error frame has to arrive first, so that the client can
// learn the reason, and only then the close with 1008.
TEST_P(RelayHelloRefused, is_answered_with_its_code_and_the_connection_closed) {
    RunningRelay relay;
    RawSocket raw(relay.port());
    raw.send_text(GetParam().frame);
    const auto answer = raw.read_text();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(code_of(*answer), GetParam().code);
    EXPECT_EQ(raw.read_until_closed(), close_policy_violation);
}

// The version cases spell out their JSON to set the protocol number themselves. The last case goes
// through the same helper as the hello welcomed above and names another app, so the refusal has to
// come from the app id.
INSTANTIATE_TEST_SUITE_P(
    Cases, RelayHelloRefused,
    ::testing::Values(
        RefusedHello{R"({"op":"hello","protocol":999,"app_id":"wickspin","app_version":"1","nickname":"a","user_id":"u"})",
                     "version_mismatch"},
        // A client of version 2 would wait for its spins as remote calls, which this relay no longer sends.
        RefusedHello{R"({"op":"hello","protocol":2,"app_id":"wickspin","app_version":"1","nickname":"a","user_id":"u"})",
                     "version_mismatch"},
        // One of version 3 would lose its match to a dropped connection, knowing no rejoin.
        RefusedHello{R"({"op":"hello","protocol":3,"app_id":"wickspin","app_version":"1","nickname":"a","user_id":"u"})",
                     "version_mismatch"},
        RefusedHello{protocol::request::hello("other-game", "1", "a", "u"), "wrong_app"}));

// Here the refusal is seen through RelayClient instead of a raw socket: the relay's code has to
// surface as an event of its own before ConnectFailed ends the attempt.
TEST(RelayHello, the_client_transport_reports_a_refused_hello_as_a_failed_connection) {
    RunningRelay relay;
    net::RelayClient client(net::RelayClientSettings{relay.url(), "other-game", "1", 5s, 10s});
    client.connect("alice", "a");
    std::vector<RelayEvent> events;
    // Events may arrive over several polls, so they are gathered across tries, and the wait ends
    // only when the newest one is ConnectFailed.
    ASSERT_TRUE(eventually([&] {
        for (auto& event : client.poll()) events.push_back(event);
        return !events.empty() && events.back().kind == RelayEventKind::ConnectFailed;
    }));
    // At least two events are needed: the one carrying the code, then the ConnectFailed that the
    // wait ended on. Asserting it also guards the index below.
    ASSERT_GE(events.size(), 2U);
    EXPECT_EQ(events[0].code, "wrong_app");
    EXPECT_FALSE(client.connected());
}

// One bad frame and the code it must earn. With hello_first false the frame is the very first
// message of the connection, which is how the out_of_order joins and the malformed hello are
// reached; `what` only labels a failure.
struct RefusedFrame {
    const char* what;
    std::string frame;
    bool hello_first;
    std::string code;
};

class RelayRefusedFrames : public ::testing::TestWithParam<RefusedFrame> {};

// The bystanders are seated before the bad frame is sent and spin after it, so a frame that upset
// more than its own connection would show up in their room.
TEST_P(RelayRefusedFrames, get_their_error_code_while_the_relay_and_other_rooms_keep_working) {
    RunningRelay relay;
    BystanderRoom bystanders(relay.url());
    RawSocket raw(relay.port());
    if (GetParam().hello_first) raw.say_hello();
    raw.send_text(GetParam().frame);
    const auto answer = raw.read_text();
    ASSERT_TRUE(answer.has_value()) << GetParam().what;
    EXPECT_EQ(op_of(*answer), "error") << GetParam().what;
    EXPECT_EQ(code_of(*answer), GetParam().code) << GetParam().what;
    // The connection itself stays usable after one refused frame.
    raw.send_text(protocol::request::ping(42));
    // In the cases without a hello, this also requires the relay to answer a ping from a
    // connection that has not introduced itself yet.
    EXPECT_EQ(op_of(raw.read_text().value_or("")), "pong");
    bystanders.still_spins();
}

// Some cases pin down the order of the checks: the malformed rpc and set_room_open frames come
// from a connection in no room, yet must earn bad_field, so fields are checked before room
// membership. The numeric cases sit beyond a bound: 99999999999 does not fit a 32-bit int, whose
// maximum is 2147483647, and seventeen arguments are refused while the flood test below gets
// sixteen through.
INSTANTIATE_TEST_SUITE_P(
    Cases, RelayRefusedFrames,
    ::testing::Values(
        RefusedFrame{"not JSON", "hello?", false, "bad_frame"},
        // A message with no payload is whole as soon as it begins: it is answered, not waited on.
        RefusedFrame{"an empty frame", "", true, "bad_frame"},
        RefusedFrame{"JSON but not an object", "[1,2,3]", true, "bad_frame"},
        RefusedFrame{"no op", R"({"name":"x"})", true, "bad_frame"},
        RefusedFrame{"op not text", R"({"op":5})", true, "bad_frame"},
        RefusedFrame{"unknown op", R"({"op":"teleport"})", true, "unknown_op"},
        RefusedFrame{"join before hello", R"({"op":"join_random"})", false, "out_of_order"},
        RefusedFrame{"create before hello", R"({"op":"create_room","name":"r"})", false, "out_of_order"},
        RefusedFrame{"second hello",
                     R"({"op":"hello","protocol":4,"app_id":"wickspin","app_version":"1","nickname":"a","user_id":"u"})", true,
                     "out_of_order"},
        RefusedFrame{"hello without nickname",
                     R"({"op":"hello","protocol":4,"app_id":"wickspin","app_version":"1","user_id":"u"})", false, "bad_field"},
        RefusedFrame{"create without name", R"({"op":"create_room"})", true, "bad_field"},
        RefusedFrame{"create with empty name", R"({"op":"create_room","name":""})", true, "bad_field"},
        RefusedFrame{"create with a name too long", R"({"op":"create_room","name":")" + std::string(65, 'x') + "\"}", true,
                     "bad_field"},
        RefusedFrame{"create for too many players", R"({"op":"create_room","name":"r","max_players":99})", true, "bad_field"},
        // Rooms seat two, as the game makes them: more seats would let a stranger sit in on a match.
        RefusedFrame{"create for sixteen players", R"({"op":"create_room","name":"r","max_players":16})", true, "bad_field"},
        RefusedFrame{"create for three players", R"({"op":"create_room","name":"r","max_players":3})", true, "bad_field"},
        RefusedFrame{"create for one player", R"({"op":"create_room","name":"r","max_players":1})", true, "bad_field"},
        RefusedFrame{"visible not a flag", R"({"op":"create_room","name":"r","visible":"yes"})", true, "bad_field"},
        RefusedFrame{"rpc before joining", R"({"op":"rpc","method":"LoadGameScene","target":"all"})", true, "not_in_room"},
        RefusedFrame{"spin before joining", R"({"op":"spin"})", true, "not_in_room"},
        RefusedFrame{"spawn before joining", R"({"op":"instantiate","template":"Player"})", true, "not_in_room"},
        RefusedFrame{"leave before joining", R"({"op":"leave_room"})", true, "not_in_room"},
        RefusedFrame{"rpc to an unknown target", R"({"op":"rpc","method":"M","target":"others"})", true, "bad_field"},
        RefusedFrame{"rpc with a fraction", R"({"op":"rpc","method":"M","target":"all","args":[1.5]})", true, "bad_field"},
        RefusedFrame{"rpc with a 64-bit int", R"({"op":"rpc","method":"M","target":"all","args":[99999999999]})", true,
                     "bad_field"},
        RefusedFrame{"rpc with too many args",
                     R"({"op":"rpc","method":"M","target":"all","args":[)" + std::string("1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1") +
                         "]}",
                     true, "bad_field"},
        RefusedFrame{"set_room_open without open", R"({"op":"set_room_open"})", true, "bad_field"}));

TEST(RelayLimits, a_binary_frame_is_refused) {
    RunningRelay relay;
    RawSocket raw(relay.port());
    raw.say_hello();
    raw.send_binary("\x01\x02");
    EXPECT_EQ(code_of(raw.read_text().value_or("")), "bad_frame");
}

class RelayOversizedFrames : public ::testing::TestWithParam<std::size_t> {};

// Frames far beyond the limit too: the relay must let the sender read the close, not reset it.
TEST_P(RelayOversizedFrames, close_their_connection_with_too_big_and_others_keep_playing) {
    RunningRelay relay;
    BystanderRoom bystanders(relay.url());
    RawSocket raw(relay.port());
    raw.say_hello();
    const auto size = GetParam();
    // The size counts only the room name. The JSON around it makes the frame longer still, so even
    // the smallest case, one byte above the limit, is over it whatever the wrapping costs.
    EXPECT_EQ(raw.close_code_after_sending(protocol::request::create_room(std::string(size, 'x'), true, true, 2)), close_too_big)
        << size << " bytes";
    bystanders.still_spins();
}

// The first size is derived from the settings, so it follows the limit if that changes. The others
// are 64 KiB, 1 MiB and 8 MiB, large enough that the sender can still be writing when the relay
// gives up on the frame.
INSTANTIATE_TEST_SUITE_P(Sizes, RelayOversizedFrames,
                         ::testing::Values(quick_settings().max_frame_bytes + 1, std::size_t{64} * 1024, std::size_t{1024} * 1024,
                                           std::size_t{8} * 1024 * 1024));

// All the garbage is sent before anything is read, and the reading loop then runs until the
// connection yields no more text. The answers collected are therefore everything the relay said
// before it closed.
TEST(RelayLimits, a_connection_that_keeps_sending_bad_frames_is_closed) {
    RunningRelay relay;
    BystanderRoom bystanders(relay.url());
    RawSocket raw(relay.port());
    raw.say_hello();
    std::vector<std::string> codes;
    for (int i = 0; i < quick_settings().max_bad_frames; ++i) raw.send_text("garbage");
    while (auto frame = raw.read_text()) codes.push_back(code_of(*frame));
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), "too_many_errors");
    // Each bad frame gets its own answer, the last one included, and the closing error comes on
    // top: with a limit of 5, six codes would be read.
    EXPECT_EQ(codes.size(), static_cast<std::size_t>(quick_settings().max_bad_frames) + 1);
    bystanders.still_spins();
}

// A long session sends a well-formed call now and then that comes after its room ended: such
// refusals are answered but never close the connection, while garbage still does.
TEST(RelayLimits, frames_refused_for_the_rooms_state_do_not_count_as_bad_frames) {
    RunningRelay relay;
    RawSocket raw(relay.port());
    raw.say_hello();
    // Three times the limit, so that counting these refusals would close the connection long
    // before the loop ends. With a limit of 5, each of the two loops would send 15 frames, 30
    // refusals in all.
    const int many = 3 * quick_settings().max_bad_frames;
    for (int i = 0; i < many; ++i) {
        raw.send_text(i % 2 == 0 ? protocol::request::spin() : protocol::request::leave_room(false));
        EXPECT_EQ(code_of(raw.read_text().value_or("")), "not_in_room") << "frame " << i;
    }
    raw.send_text(protocol::request::create_room("still-here", true, true, 2));
    EXPECT_EQ(op_of(raw.read_text().value_or("")), "joined") << "the connection is still served";
    // The connection now sits in "still-here", so a second creation is well formed but comes at
    // the wrong moment. This covers the opposite state from the first loop, which was refused for
    // being in no room.
    for (int i = 0; i < many; ++i) {
        raw.send_text(protocol::request::create_room("another", true, true, 2));
        EXPECT_EQ(code_of(raw.read_text().value_or("")), "already_in_room") << "frame " << i;
    }
    std::vector<std::string> codes;
    // The bad-frame limit must still work after all those refusals; only the last code matters
    // here, since the loop above already checked the refusals one by one.
    for (int i = 0; i < quick_settings().max_bad_frames; ++i) raw.send_text("garbage");
    while (auto frame = raw.read_text()) codes.push_back(code_of(*frame));
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), "too_many_errors") << "malformed frames still close it";
}

TEST(RelayLimits, a_slow_reader_is_dropped_and_its_room_told) {
    auto settings = quick_settings();
    settings.heartbeat_timeout = 120s; // the drop must come from the output limit, not the heartbeat
    RunningRelay relay(settings);
    // The slow reader takes little from the kernel, so the relay's own queue fills soon.
    asio::io_context io;
    tcp::socket socket(io);
    // The socket is opened by hand because the receive buffer has to be set before connecting: TCP
    // settles its window scaling during the handshake, and a small buffer set later might not hold
    // the sender back as much.
    socket.open(tcp::v4());
    socket.set_option(asio::socket_base::receive_buffer_size(4096));
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), relay.port()));
    // The stream only borrows the socket, which is declared first and so outlives it. After the
    // handshake nothing reads from this stream again: even the welcome and the join answer are
    // left lying, and that is what makes the reader slow.
    boost::beast::websocket::stream<tcp::socket&> slow(socket);
    slow.handshake("127.0.0.1", "/relay");
    slow.text(true);
    slow.write(asio::buffer(protocol::request::hello("wickspin", "1", "slow", "s")));
    slow.write(asio::buffer(protocol::request::create_room("slow-room", true, true, 2)));

    net::RelayClient fast(net::RelayClientSettings{relay.url(), "wickspin", "1", 5s, 120s});
    fast.connect("fast", "f");
    bool joined = false;
    // The join is sent only on ConnectedToMaster, because the relay refuses a join that comes
    // before the hello is accepted. The flood must not start until JoinedRoom, or its first calls
    // would be refused and their echoes never come.
    ASSERT_TRUE(eventually([&] {
        for (const auto& event : fast.poll()) {
            if (event.kind == RelayEventKind::ConnectedToMaster) fast.join_room("slow-room");
            if (event.kind == RelayEventKind::JoinedRoom) joined = true;
        }
        return joined;
    }));

    // Bursts small enough for the fast reader, which waits for its own echoes before the next one.
    const std::vector<int> wide_args(16, 1'000'000'000);
    // As JSON text, sixteen ten-digit numbers and fifteen commas take 175 characters, so a burst
    // carries at least 200 × 175 = 35,000 characters of arguments to each player.
    constexpr int burst = 200;
    long long sent = 0;
    long long echoed = 0;
    bool dropped = false;
    bool fast_lost = false;
    // The calls go to RpcTarget::All, which includes the caller, so every call should come back as
    // one echo. Both counters run over the whole test, not per burst: after the third burst, for
    // instance, the wait lasts until 600 echoes are in, unless someone was dropped first.
    const auto drain = [&] {
        for (const auto& event : fast.poll()) {
            if (event.kind == RelayEventKind::RpcReceived) ++echoed;
            if (event.kind == RelayEventKind::PlayerLeft && event.player.nickname == "slow") dropped = true;
            if (event.kind == RelayEventKind::Disconnected) fast_lost = true;
        }
        return dropped || fast_lost || echoed >= sent;
    };
    // At most one burst is outstanding at a time, so the fast player's own output queue stays
    // short while the slow one's keeps growing. The bound of 2000 rounds, or 400,000 calls, ends
    // the test with a failure if the slow reader is never dropped.
    for (int round = 0; round < 2000 && !dropped && !fast_lost; ++round) {
        for (int i = 0; i < burst; ++i) fast.rpc("Flood", net::RpcTarget::All, wide_args);
        sent += burst;
        ASSERT_TRUE(eventually(drain)) << "the fast reader stopped getting its echoes";
    }
    EXPECT_FALSE(fast_lost);
    EXPECT_TRUE(dropped) << "the slow reader was never dropped after " << sent << " calls";
    // Being told that the player left is not enough: the connection itself has to be released too,
    // leaving the fast player's as the only one.
    EXPECT_TRUE(eventually([&] { return relay.server().connection_count() == 1; }));
}

TEST(RelayHeartbeat, a_client_that_stops_answering_is_gone_after_the_heartbeat_time_out_and_its_room_told) {
    auto settings = quick_settings();
    settings.heartbeat_timeout = 400ms;
    RunningRelay relay(settings);
    TestPlayer alice(relay.url(), "alice", "a");
    alice.connect_and_wait();
    alice.create_and_wait("room");
    // Joins, then never reads again: pings go unanswered, as with a phone that lost its network.
    RawSocket silent(relay.port());
    silent.say_hello("silent", "s");
    silent.send_text(protocol::request::join_random());
    // Taken once the join has been sent, when part of the silence may already have passed. The
    // lower bound at the end is therefore loose, a quarter of the time-out or 100 ms of 400; it
    // only rules out a drop right after the join.
    const auto start = std::chrono::steady_clock::now();
    const auto entered = alice.expect(RelayEventKind::PlayerEntered);
    EXPECT_EQ(entered.player.nickname, "silent");
    const auto left = alice.expect(RelayEventKind::PlayerLeft);
    EXPECT_EQ(left.player.nickname, "silent");
    // The relay pings after up to half the time-out of silence and gives up half a time-out later.
    EXPECT_GE(std::chrono::steady_clock::now() - start, settings.heartbeat_timeout / 4);
}

// The heartbeat reads the relay's one clock, as the rate limits do: while it stands still, a socket
// that never answers outlives many real time-outs; once it runs, the socket is pinged and closed.
TEST(RelayHeartbeat, a_silent_connection_times_out_on_the_relay_clock_not_on_real_time) {
    auto settings = quick_settings();
    settings.heartbeat_timeout = 200ms;
    // The test keeps its own reference to the clock it hands to the relay, so it can move the
    // relay's time while the relay runs.
    const auto clock = std::make_shared<ManualRelayClock>();
    RunningRelay relay(settings, clock);
    RawSocket silent(relay.port());
    silent.say_hello("silent", "s");
    ASSERT_EQ(relay.server().connection_count(), 1U);
    // This wait is meant to run out: a full real second is five time-outs of 200 ms, and the
    // connection must still be counted after it.
    EXPECT_FALSE(eventually([&] { return relay.server().connection_count() == 0; }, 1s));
    // The clock moves on at every try, because one jump is not enough: the first look after a jump
    // sends the ping, and only a later look finds it unanswered and closes the connection.
    EXPECT_TRUE(eventually([&] {
        clock->advance(settings.heartbeat_timeout);
        return relay.server().connection_count() == 0;
    }));
}

// The client transport's own heartbeat time-out: 300 ms pings the relay often; 60 s would ping
// after 30 s, so within the test only the relay's pings, and the pongs answering them, keep the
// connections alive.
class RelayHeartbeatQuiet : public ::testing::TestWithParam<std::chrono::milliseconds> {};

// Two quiet seconds are more than six time-outs of 300 ms, so a missed ping or pong would show as
// a PlayerLeft or a Disconnected. The spin at the end checks that the connections still carry
// frames and are not merely still open.
TEST_P(RelayHeartbeatQuiet, a_quiet_client_on_the_transport_stays_connected_through_many_time_outs) {
    auto settings = quick_settings();
    settings.heartbeat_timeout = 300ms;
    RunningRelay relay(settings);
    TestPlayer alice(relay.url(), "alice", "a", GetParam());
    alice.connect_and_wait();
    alice.create_and_wait("room");
    TestPlayer bob(relay.url(), "bob", "b", GetParam());
    bob.connect_and_wait();
    bob.join_random_and_wait();
    EXPECT_TRUE(alice.stays_without(RelayEventKind::PlayerLeft, 2s));
    EXPECT_TRUE(bob.all_of(RelayEventKind::Disconnected).empty());
    bob.client().request_spin();
    alice.expect(RelayEventKind::SpinResult);
}

INSTANTIATE_TEST_SUITE_P(ClientHeartbeats, RelayHeartbeatQuiet, ::testing::Values(300ms, 60'000ms));

// The raw socket completes the WebSocket upgrade but sends no hello, so the relay can still say
// why it leaves, with a close code. The next test stops one step earlier, before the HTTP request.
TEST(RelayIdle, a_websocket_that_never_says_hello_is_closed_after_the_hello_time_out) {
    auto settings = quick_settings();
    settings.hello_timeout = 300ms;
    RunningRelay relay(settings);
    const auto start = std::chrono::steady_clock::now(); // before the relay accepts, so a lower bound
    RawSocket idle(relay.port());
    EXPECT_EQ(idle.read_until_closed(), close_policy_violation);
    EXPECT_GE(std::chrono::steady_clock::now() - start, settings.hello_timeout);
    EXPECT_TRUE(eventually([&] { return relay.server().connection_count() == 0; }));
}

TEST(RelayIdle, a_socket_that_never_sends_its_request_is_closed_after_the_hello_time_out) {
    auto settings = quick_settings();
    settings.hello_timeout = 300ms;
    RunningRelay relay(settings);
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), relay.port()));
    char byte = 0;
    boost::system::error_code error;
    // The relay has nothing to send to a peer that asked for nothing, so this blocking read
    // returns only when the connection ends. Without an upgrade there is no WebSocket close code
    // to read; the end shows as a plain end of stream or a reset, depending on how the socket was
    // closed.
    asio::read(socket, asio::buffer(&byte, 1), error);
    EXPECT_TRUE(error == asio::error::eof || error == asio::error::connection_reset) << error.message();
}

// Makes one request on a connection of its own; 11 is Beast's notation for HTTP/1.1. The calls
// used here throw on failure, so a refused connection or a cut-off answer fails the test rather
// than returning an empty result.
std::pair<unsigned, std::string> http_get(unsigned short port, const std::string& target) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    http::request<http::empty_body> request{http::verb::get, target, 11};
    request.set(http::field::host, "127.0.0.1");
    http::write(socket, request);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    return {response.result_int(), response.body()};
}

TEST(RelayHealth, healthz_answers_on_the_relay_port_with_its_counts) {
    RunningRelay relay;
    TestPlayer alice(relay.url(), "alice", "a");
    alice.connect_and_wait();
    alice.create_and_wait("room");
    const auto [status, body] = http_get(relay.port(), "/healthz");
    EXPECT_EQ(status, 200U);
    const auto health = nlohmann::json::parse(body);
    EXPECT_EQ(health.value("status", ""), "ok");
    EXPECT_EQ(health.value("rooms", 0), 1);
    // Only a lower bound, because the health request arrives over a relay connection too and may
    // be counted next to alice's.
    EXPECT_GE(health.value("connections", 0), 1);
    EXPECT_EQ(http_get(relay.port(), "/elsewhere").first, 404U);
}

// The value of one unlabelled sample of a Prometheus text page; none when the page lacks it.
std::optional<double> sample(const std::string& page, const std::string& name) {
    // The newline before and the space after make the match exact: a longer metric name, a sample
    // with labels or a line starting with # is passed over.
    const auto at = page.find("\n" + name + " ");
    if (at == std::string::npos) return std::nullopt;
    // Skips the newline, the name and the space: wickspin_relay_rooms has 20 characters, so its
    // value starts 22 past the match. stod stops by itself at the end of the line.
    return std::stod(page.substr(at + name.size() + 2));
}

TEST(RelayMetrics, metrics_on_the_relay_port_name_the_node_and_count_its_rooms_connections_and_frames) {
    auto settings = quick_settings();
    // The quotes in the name are deliberate: Prometheus label values are quoted themselves, so the
    // page has to escape each inner quote with a backslash to stay readable.
    settings.node_name = "relay \"east\"";
    RunningRelay relay(settings);
    TestPlayer alice(relay.url(), "alice", "a");
    alice.connect_and_wait();
    alice.create_and_wait("room");
    alice.client().request_spin();
    alice.expect(RelayEventKind::SpinResult);
    const auto [status, page] = http_get(relay.port(), "/metrics");
    EXPECT_EQ(status, 200U);
    EXPECT_NE(page.find("wickspin_node_info{node=\"relay \\\"east\\\"\",role=\"relay\"} 1\n"), std::string::npos) << page;
    // Comparing the optional directly makes a missing sample fail as well. Rooms and redirects are
    // exact, since one room was made and nobody was sent elsewhere; connections and frames are
    // lower bounds, as the scrape itself and other traffic may add to them.
    EXPECT_EQ(sample(page, "wickspin_relay_rooms"), 1.0) << page;
    EXPECT_GE(sample(page, "wickspin_relay_connections").value_or(0), 1.0) << page;
    EXPECT_EQ(sample(page, "wickspin_relay_redirects_total"), 0.0) << page;
    // hello, create, spin in; welcome, joined, spin result out.
    EXPECT_GE(sample(page, "wickspin_relay_frames_in_total").value_or(0), 3.0) << page;
    EXPECT_GE(sample(page, "wickspin_relay_frames_out_total").value_or(0), 3.0) << page;
}

TEST(RelayStop, stop_closes_every_connection_as_going_away_and_the_io_context_runs_dry) {
    RunningRelay relay;
    TestPlayer alice(relay.url(), "alice", "a");
    alice.connect_and_wait();
    alice.create_and_wait("room");
    RawSocket raw(relay.port());
    raw.say_hello();
    // Covers a connection still waiting for its hello when the stop comes. Nothing reads its
    // close; it matters for the drain at the end, which a session left open would hold up.
    RawSocket never_said_hello(relay.port());
    relay.server().stop();
    EXPECT_EQ(raw.read_until_closed(), close_going_away);
    const auto lost = alice.expect(RelayEventKind::Disconnected);
    EXPECT_NE(lost.message.find("1001"), std::string::npos) << lost.message;
    EXPECT_FALSE(alice.client().connected());
    EXPECT_FALSE(alice.client().in_room());
    // Checked last, after the clients have seen their closes: an io_context runs dry only when no
    // timer, read or write is pending, so a session that forgot to cancel one would show here.
    EXPECT_TRUE(relay.stop_and_drain());
}

// The relay sits behind a pointer so it can be destroyed and built again while alice's client
// lives on. Its port is read before that, as the second relay has to listen where the client will
// look for it.
TEST(RelayStop, the_transport_reconnects_once_the_relay_is_back_on_its_port) {
    auto relay = std::make_unique<RunningRelay>();
    const auto port = relay->port();
    TestPlayer alice(relay->url(), "alice", "a");
    alice.connect_and_wait();
    alice.create_and_wait("room");
    relay.reset();
    // Waiting for the loss first keeps the second connect from being mistaken for the old
    // connection.
    alice.expect(RelayEventKind::Disconnected);

    relay = std::make_unique<RunningRelay>(quick_settings(), port);
    alice.connect_and_wait();
    alice.create_and_wait("room");
    // The new relay starts with no rooms, so the same name is free again and alice, as its
    // creator, is actor 1 rather than a returning player.
    EXPECT_EQ(alice.client().local_actor(), 1);
}

} // namespace
} // namespace wickspin::relay
