// The sign-in limits on their own: what the HTTP tests cannot reach (IPv6 callers, a check that
// failed before it could judge the password).
#include <gtest/gtest.h>

#include "server/api/sign_in_limits.h"

namespace wickspin::api {
namespace {

TEST(AddressGroup, ipv6_callers_count_by_their_64_and_ipv4_by_the_address) {
    const std::vector<std::pair<const char*, const char*>> cases{
        {"203.0.113.7", "203.0.113.7"},
        {"::ffff:203.0.113.7", "203.0.113.7"},
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
        {"unknown", "unknown"},
    };
    for (const auto& [address, group] : cases) EXPECT_EQ(address_group(address), group) << address;
}

TEST(InMemorySignInLimits, a_check_that_could_not_judge_gives_its_slot_back) {
    InMemorySignInLimits limits({60'000, 2, 20, 100});
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(limits.take_attempt("a@x.io", "203.0.113.7", 0).allowed) << i;
        limits.give_back("a@x.io", "203.0.113.7", 0);
    }
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(limits.take_attempt("a@x.io", "203.0.113.7", 0).allowed);
        limits.failed("a@x.io", "203.0.113.7", 0);
    }
    const auto refused = limits.take_attempt("a@x.io", "203.0.113.7", 1'000);
    EXPECT_FALSE(refused.allowed);
    EXPECT_EQ(refused.limit, "account_address");
    EXPECT_EQ(refused.retry_after_ms, 59'000);
}

// Parallel attempts fill the slots while their passwords are checked: an attempt that finds them
// full waits a moment, not the window, since the ones being checked may well be right.
TEST(InMemorySignInLimits, slots_full_of_attempts_being_checked_ask_for_a_moment_only) {
    InMemorySignInLimits limits({60'000, 2, 3, 100});
    ASSERT_TRUE(limits.take_attempt("a@x.io", "203.0.113.7", 0).allowed);
    ASSERT_TRUE(limits.take_attempt("a@x.io", "203.0.113.7", 0).allowed);
    auto refused = limits.take_attempt("a@x.io", "203.0.113.7", 0);
    EXPECT_FALSE(refused.allowed);
    EXPECT_EQ(refused.retry_after_ms, InMemorySignInLimits::busy_retry_ms);
    limits.signed_in("a@x.io", "203.0.113.7", 0);
    limits.failed("a@x.io", "203.0.113.7", 0);
    ASSERT_TRUE(limits.take_attempt("a@x.io", "203.0.113.7", 0).allowed) << "a right password forgave the pair";
    limits.failed("a@x.io", "203.0.113.7", 0);

    // The address: two failures settled and one still being checked.
    ASSERT_TRUE(limits.take_attempt("b@x.io", "203.0.113.7", 0).allowed);
    refused = limits.take_attempt("c@x.io", "203.0.113.7", 0);
    EXPECT_EQ(refused.limit, "address");
    EXPECT_EQ(refused.retry_after_ms, InMemorySignInLimits::busy_retry_ms);
    limits.failed("b@x.io", "203.0.113.7", 0);
    refused = limits.take_attempt("c@x.io", "203.0.113.7", 10'000);
    EXPECT_EQ(refused.limit, "address");
    EXPECT_EQ(refused.retry_after_ms, 50'000);
}

} // namespace
} // namespace wickspin::api
