// The reading of one relay frame into the event the client reports.
#include <gtest/gtest.h>

#include "client/net/relay/relay_frame.h"

namespace wickspin::net {
namespace {

// Each result is asserted to exist before it is used, since reading through an empty optional is
// undefined; ASSERT_TRUE leaves the test at that point.
TEST(RelayFrame, a_frame_of_the_protocol_reads_as_its_event) {
    const auto rpc = event_from_frame(R"({"args":[7,-2147483648],"method":"RotatingWheen","op":"rpc","sender":0})");
    ASSERT_TRUE(rpc);
    EXPECT_EQ(rpc->kind, RelayEventKind::RpcReceived);
    // 2147483648 does not fit an int, so writing the lowest int as a negated literal would go
    // through a wider type. The subtraction stays within int.
    EXPECT_EQ(rpc->args, (std::vector<int>{7, -2147483647 - 1}));
    const auto spin = event_from_frame(R"({"asker":2,"op":"spin_result","sector":11})");
    ASSERT_TRUE(spin);
    EXPECT_EQ(spin->kind, RelayEventKind::SpinResult);
    EXPECT_EQ(spin->sector, 11);
    EXPECT_EQ(spin->actor, 2);
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold; a reader going
    // through a double would give a number ending in 992.
    const auto stake = event_from_frame(R"({"op":"stake_taken","stake":100,"wallet_coins":9007199254740993})");
    ASSERT_TRUE(stake);
    EXPECT_EQ(stake->wallet_coins, 9007199254740993LL);
    // This frame leaves out "created", "rejoined" and "rejoin_secret", so it also shows that a
    // joined frame is complete without them.
    const auto joined = event_from_frame(
        R"({"actor":2,"op":"joined","room":{"master":1,"max_players":2,"name":"R","open":true,"players":[{"actor":1,"nickname":"Ana","user_id":"17"}],"visible":true}})");
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->room.players.at(0).actor, 1);
    EXPECT_FALSE(joined->rejoined);
    EXPECT_EQ(joined->ball, -1);
    // A stake of 0 has to pass as a real amount, not be taken for a missing one.
    const auto returned = event_from_frame(R"({"op":"stake_returned","stake":0,"wallet_coins":1000})");
    ASSERT_TRUE(returned);
    EXPECT_EQ(returned->kind, RelayEventKind::StakeReturned);
    EXPECT_EQ(returned->wallet_coins, 1000);
    const auto cancelled = event_from_frame(R"({"code":"stakes_unavailable","message":"m","op":"match_cancelled"})");
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->kind, RelayEventKind::MatchCancelled);
    EXPECT_EQ(cancelled->code, "stakes_unavailable");
    const auto closing = event_from_frame(R"({"code":"server_stopping","message":"The server is restarting","op":"closing"})");
    ASSERT_TRUE(closing);
    EXPECT_EQ(closing->kind, RelayEventKind::Closing);
    EXPECT_EQ(closing->message, "The server is restarting");
}

// The values checked here all differ from the event's defaults (false, empty, 0 and -1), so a
// reader that skipped one of these optional members would fail.
TEST(RelayFrame, the_members_of_a_rejoin_read_into_their_event) {
    const auto back = event_from_frame(
        R"({"actor":2,"created":false,"op":"joined","rejoin_secret":"9f2c","rejoined":true,"room":{"master":1,"max_players":2,"name":"R","open":false,"players":[],"visible":true}})");
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->rejoined);
    EXPECT_EQ(back->rejoin_secret, "9f2c");
    const auto away = event_from_frame(
        R"({"inactive":true,"op":"player_left","player":{"actor":1,"nickname":"A","user_id":""},"ttl_ms":19500})");
    ASSERT_TRUE(away);
    EXPECT_TRUE(away->inactive);
    EXPECT_EQ(away->kept_ms, 19500);
    const auto ball = event_from_frame(R"({"asker":1,"ball":4,"op":"spin_result","sector":3})");
    ASSERT_TRUE(ball);
    EXPECT_EQ(ball->ball, 4);
}

// The parameter is the whole frame text, and each frame runs as a test of its own.
class RelayFrameMalformed : public ::testing::TestWithParam<std::string> {};

// A number the event cannot hold as sent (a float, or beyond its range) is not the protocol: it is
// reported, never cast.
TEST_P(RelayFrameMalformed, a_number_the_event_cannot_hold_reads_as_a_bad_frame) {
    const auto event = event_from_frame(GetParam());
    // A bad frame with a known op must give an event; an empty result is what an unknown op gives,
    // and would hide the fault.
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, RelayEventKind::Error);
    EXPECT_EQ(event->code, "bad_frame") << GetParam();
}

// Several numbers would turn into plausible ones if cast: 4294967303 is 2^32 + 7 and would become
// 7 in 32 bits, and 18446744073709551615 is 2^64 - 1 and would become -1. 1e19 is a float and also
// above the largest long long, about 9.22e18. Two cases lack a required member: "wallet_coins" in
// the returned stake and "asker" in a spin result. The last frame is valid JSON, but its argument,
// a 7 with 122 zeros, is too large for an integer and is parsed as a float.
INSTANTIATE_TEST_SUITE_P(
    Cases, RelayFrameMalformed,
    ::testing::Values(
        R"({"args":[7.5],"method":"M","op":"rpc","sender":1})", R"({"args":[4294967303],"method":"M","op":"rpc","sender":1})",
        R"({"args":7,"method":"M","op":"rpc","sender":1})", R"({"master":1e300,"op":"master_changed"})",
        R"({"id":5,"op":"spawned","owner":-2147483649,"template":"T"})", R"({"op":"stake_taken","stake":1e19,"wallet_coins":0})",
        R"({"op":"stake_taken","stake":100,"wallet_coins":18446744073709551615})", R"({"op":"stake_returned","stake":100})",
        R"({"actor":1,"op":"joined","room":{"master":1,"max_players":2.5,"name":"R","open":true,"players":[],"visible":true}})",
        R"({"op":"player_entered","player":{"actor":3000000000,"nickname":"B","user_id":"4"}})",
        // A sector the wheel does not have would turn it to nothing.
        R"({"asker":1,"op":"spin_result","sector":12})", R"({"asker":1,"op":"spin_result","sector":-1})",
        R"({"asker":1,"op":"spin_result","sector":3.5})", R"({"op":"spin_result","sector":3})",
        // Found by the client_relay_frame fuzz target.
        R"({"args":[7)" + std::string(122, '0') +
            R"(],"me4h&od":"RotatingWheen","op":"rpc","senderrgs":[7],"method":"RotatingWheen","op":"rpc","senierrgs":[8],"method":"RotatingWheen","od":"RotWiatghneen","|||op":"rpc","sender*:0":0})"));

} // namespace
} // namespace wickspin::net
