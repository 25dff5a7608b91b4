// The reading of one client frame, and the refusal the relay sends for a frame it refuses.
#include <gtest/gtest.h>

#include "server/relay/outgoing.h"
#include "server/relay/request.h"

namespace wickspin::relay {
namespace {

// One frame that must be refused. `quoted` is looked for anywhere in the message, so a case can
// name just a fixed part such as "unknown op" when the exact cut does not matter to it.
struct RefusedFrame {
    std::string frame;
    protocol::RelayError code;
    std::string quoted; // what the refusal's message quotes of the frame
};

class RequestRefusal : public ::testing::TestWithParam<RefusedFrame> {};

// Takes each frame the whole way: parsed and refused, the refusal written as JSON, and that JSON
// parsed again. JSON text must be valid UTF-8, so a message cut inside a character would not
// survive the round trip.
TEST_P(RequestRefusal, is_sent_as_json_text_quoting_whole_characters_only) {
    const auto parsed = parse_request(GetParam().frame);
    // This has to stop the test, since std::get below throws when the frame was accepted.
    ASSERT_TRUE(std::holds_alternative<RequestError>(parsed)) << GetParam().frame;
    const auto& error = std::get<RequestError>(parsed);
    EXPECT_EQ(error.code, GetParam().code);
    const auto sent = nlohmann::json::parse(*outgoing::error(error.code, error.message));
    EXPECT_EQ(sent["code"], protocol::error_name(GetParam().code));
    EXPECT_NE(sent["message"].get<std::string>().find(GetParam().quoted), std::string::npos) << sent["message"];
}

// Some literals are split because a hex escape takes in every hex digit after it: "\xb6" followed
// directly by a d would be read as one longer escape. In the second case the closing quote
// straight after 63 letters shows that the whole two-byte character was left out. The last case is
// valid JSON but an array, so it fails before any op is looked for.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestRefusal,
    ::testing::Values(RefusedFrame{R"({"op":"teleport"})", protocol::RelayError::unknown_op, "'teleport'"},
                      // 63 bytes, then a two-byte character across the 64-byte cut: the cut goes before it.
                      RefusedFrame{"{\"op\":\"" + std::string(63, 'a') + "\xc3\xa9z\"}", protocol::RelayError::unknown_op,
                                   "'" + std::string(63, 'a') + "'"},
                      // Found by the relay_request fuzz target: each once stopped the relay (the refusal could not be written).
                      RefusedFrame{"{\"op\":\"SSSSSSSSSSSSSSSSSSSSSSSSS]SSSSSSSSSSSSSSSSStelepor\xc3\xaflepor\xc3\xaf"
                                   "c\xc3\xb6"
                                   "d\xc3\xa9-roStelepor\xc3\xaflepor\xc3\xaf"
                                   "c\xc3\xb6"
                                   "d\xc3\xa9-room\"}",
                                   protocol::RelayError::unknown_op, "unknown op"},
                      RefusedFrame{"{\"op\":\"tel0000000000000000000000000000000000000000000000000000000ep\xc3\xaf"
                                   "c\xc3\xb6"
                                   "droom\"}",
                                   protocol::RelayError::unknown_op, "unknown op"},
                      RefusedFrame{"{\"op\":\"SSSSSSSSSSSSSSpcotocolSSSSSSSSSSSSSSSSSS]SSSSSSSSSSSStelepor\xc3\xaf"
                                   "c\xc3\xb6"
                                   "d\xc3\xa9-room\"}",
                                   protocol::RelayError::unknown_op, "unknown op"},
                      RefusedFrame{R"({"op":"rpc","method":"","target":"all"})", protocol::RelayError::bad_field, "'method'"},
                      RefusedFrame{"[1,2]", protocol::RelayError::bad_frame, "JSON object"}));

// Checks the client's writer against the relay's reader, so a member renamed or retyped on one
// side alone fails here.
TEST(RequestReading, a_frame_the_client_writes_reads_back_as_its_request) {
    // The smallest int is written as a subtraction because 2147483648 does not fit an int. It sits
    // on the lower edge of the range that args may hold, so an off-by-one there would refuse it.
    const auto parsed = parse_request(protocol::request::rpc("ScoreUpdate", true, {3, -2147483647 - 1}));
    ASSERT_TRUE(std::holds_alternative<Request>(parsed));
    const auto* rpc = std::get_if<RpcRequest>(&std::get<Request>(parsed));
    ASSERT_NE(rpc, nullptr);
    EXPECT_EQ(rpc->method, "ScoreUpdate");
    EXPECT_TRUE(rpc->buffered);
    EXPECT_EQ(rpc->args, (std::vector<int>{3, -2147483647 - 1}));
}

TEST(RequestReading, a_rejoin_and_a_join_or_create_read_back_as_their_requests) {
    // Eight hex digits are enough here: the parser limits only the length of the secret, while
    // Room::place_of is what insists on 32.
    const protocol::Rejoin place{"0123abcd", 7};
    const auto join = parse_request(protocol::request::join_room("R", "", &place));
    ASSERT_TRUE(std::holds_alternative<Request>(join));
    const auto* rejoin = std::get_if<JoinRoomRequest>(&std::get<Request>(join));
    ASSERT_NE(rejoin, nullptr);
    EXPECT_EQ(rejoin->rejoin, "0123abcd");
    EXPECT_EQ(rejoin->balls_seen, 7);
    // Two is the one value of max_players that the parser accepts.
    const auto either = parse_request(protocol::request::join_random_or_create("RoomforRandomOption5", true, true, 2));
    ASSERT_TRUE(std::holds_alternative<Request>(either));
    const auto* create = std::get_if<JoinRandomOrCreateRequest>(&std::get<Request>(either));
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->create.name, "RoomforRandomOption5");
    // Each frame breaks one rule: a negative ball count, an empty name, a third seat. All are
    // objects with a known op, so the code is bad_field rather than bad_frame.
    for (const char* bad :
         {R"({"op":"join_room","name":"R","rejoin":"s","balls_seen":-1})", R"({"op":"join_random_or_create","name":""})",
          R"({"op":"join_random_or_create","name":"R","max_players":3})"}) {
        const auto refused = parse_request(bad);
        ASSERT_TRUE(std::holds_alternative<RequestError>(refused)) << bad;
        EXPECT_EQ(std::get<RequestError>(refused).code, protocol::RelayError::bad_field) << bad;
    }
}

} // namespace
} // namespace wickspin::relay
