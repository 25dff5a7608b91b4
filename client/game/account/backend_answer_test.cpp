#include <gtest/gtest.h>

#include "client/game/account/request_envelope.h"

namespace wickspin::game {
namespace {

struct IntCase {
    const char* body;
    std::int64_t expected;
};

class BackendAnswerInt : public ::testing::TestWithParam<IntCase> {};

// The answer's "wallet_coins" read as the game reads every number.
TEST_P(BackendAnswerInt, reads_the_integer_part_or_zero_when_64_bits_cannot_hold_it) {
    const BackendAnswer answer(nlohmann::json::parse(GetParam().body));
    EXPECT_EQ(answer.Int({"wallet_coins"}), GetParam().expected) << GetParam().body;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackendAnswerInt,
    ::testing::Values(IntCase{R"({"wallet_coins":1300})", 1300}, IntCase{R"({"wallet_coins":-7.9})", -7},
                      IntCase{R"({"wallet_coins":"1300.5"})", 1300}, IntCase{R"({"wallet_coins":"12 coins"})", 0},
                      IntCase{R"({"wallet_coins":2147483647})", 2147483647},
                      IntCase{R"({"wallet_coins":-2147483648.5})", -2147483648},
                      // A wallet beyond what an int holds is read whole, a decimal text exactly.
                      IntCase{R"({"wallet_coins":2147483648})", 2147483648},
                      IntCase{R"({"wallet_coins":9223372036854775807})", 9223372036854775807},
                      IntCase{R"({"wallet_coins":"9007199254740993"})", 9007199254740993},
                      IntCase{R"({"wallet_coins":9223372036854775808})", 0},
                      IntCase{R"({"wallet_coins":18446744073709551615})", 0}, IntCase{R"({"wallet_coins":"1e300"})", 0},
                      IntCase{R"({"wallet_coins":"-inf"})", 0}, IntCase{R"({"wallet_coins":"nan"})", 0},
                      // Found by the client_answer fuzz target: a wallet too large for 64 bits.
                      IntCase{R"({"status":"claimed","coins":300,"wallet_coins":)"
                              "6666666666666666666666666666666666666666666666666666666666666666666666666666666666666666666"
                              R"(66666666661300,"next_at":"2027-01-16T00:00:00Z","next_in_seconds":57600})",
                              0}));

} // namespace
} // namespace wickspin::game
