// The sign-in limits on their own, in memory and in the database of either engine: what the HTTP
// tests cannot reach (IPv6 callers, a check that failed before it could judge the password).
#include <functional>

#include <gtest/gtest.h>

#include "server/api/database_sign_in_limits.h"
#include "server/api/in_memory_count_windows.h"
#include "server/api/rate_limiter.h"
#include "server/api/request_limits.h"
#include "server/api/sign_in_limits.h"
#include "server/store/open_store.h"
#include "testsupport/server/api_test_support.h"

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

enum class Kept { in_memory, sqlite, postgres };

std::string kept_name(const ::testing::TestParamInfo<Kept>& info) {
    switch (info.param) {
    case Kept::in_memory:
        return "in_memory";
    case Kept::sqlite:
        return "sqlite";
    case Kept::postgres:
        return "postgres";
    }
    return "unknown";
}

// Limits kept where the parameter says: this process's memory, or a scratch database's count windows.
class SignInLimitsKept : public ::testing::TestWithParam<Kept> {
protected:
    void SetUp() override {
        if (GetParam() == Kept::postgres) {
            const auto url = testing::test_postgres_url();
            if (!url) GTEST_SKIP() << testing::no_postgres_message;
            schema_ = std::make_unique<testing::ScratchSchema>(*url);
            store_ = store::open_postgres_store(schema_->url(), 2);
        } else if (GetParam() == Kept::sqlite) {
            store_ = store::open_sqlite_store(scratch_.path() / "limits.db", 2);
        }
    }
    std::unique_ptr<SignInLimits> limits(const SignInLimitSettings& settings) {
        if (!store_) return std::make_unique<InMemorySignInLimits>(settings);
        return std::make_unique<DatabaseSignInLimits>(*store_, settings);
    }

    testing::ScratchDir scratch_;
    std::unique_ptr<testing::ScratchSchema> schema_;
    std::unique_ptr<store::Store> store_;
};

TEST_P(SignInLimitsKept, a_check_that_could_not_judge_gives_its_slot_back) {
    auto kept = limits({60'000, 2, 20, 100});
    auto& limits = *kept;
    for (int i = 0; i < 10; ++i) {
        const auto taken = limits.take_attempt("a@x.io", "203.0.113.7", 0);
        ASSERT_TRUE(taken.allowed) << i;
        limits.give_back("a@x.io", "203.0.113.7", taken);
    }
    for (int i = 0; i < 2; ++i) {
        const auto taken = limits.take_attempt("a@x.io", "203.0.113.7", 0);
        ASSERT_TRUE(taken.allowed);
        limits.failed("a@x.io", "203.0.113.7", taken);
    }
    const auto refused = limits.take_attempt("a@x.io", "203.0.113.7", 1'000);
    EXPECT_FALSE(refused.allowed);
    EXPECT_EQ(refused.limit, "account_address");
    EXPECT_EQ(refused.retry_after_ms, 59'000);
}

// Parallel attempts fill the slots while their passwords are checked: an attempt that finds them
// full waits a moment, not the window, since the ones being checked may well be right.
TEST_P(SignInLimitsKept, slots_full_of_attempts_being_checked_ask_for_a_moment_only) {
    auto kept = limits({60'000, 2, 3, 100});
    auto& limits = *kept;
    const auto first = limits.take_attempt("a@x.io", "203.0.113.7", 0);
    const auto second = limits.take_attempt("a@x.io", "203.0.113.7", 0);
    ASSERT_TRUE(first.allowed && second.allowed);
    auto refused = limits.take_attempt("a@x.io", "203.0.113.7", 0);
    EXPECT_FALSE(refused.allowed);
    EXPECT_EQ(refused.retry_after_ms, busy_retry_ms);
    limits.signed_in("a@x.io", "203.0.113.7", first);
    limits.failed("a@x.io", "203.0.113.7", second);
    const auto third = limits.take_attempt("a@x.io", "203.0.113.7", 0);
    ASSERT_TRUE(third.allowed) << "a right password forgave the pair";
    limits.failed("a@x.io", "203.0.113.7", third);

    // The address counts accounts that failed from it: a@ (once, however often), b@ settled, c@
    // still being checked.
    const auto b = limits.take_attempt("b@x.io", "203.0.113.7", 0);
    ASSERT_TRUE(b.allowed);
    limits.failed("b@x.io", "203.0.113.7", b);
    const auto c = limits.take_attempt("c@x.io", "203.0.113.7", 0);
    ASSERT_TRUE(c.allowed);
    refused = limits.take_attempt("d@x.io", "203.0.113.7", 0);
    EXPECT_EQ(refused.limit, "address");
    EXPECT_EQ(refused.retry_after_ms, busy_retry_ms);
    EXPECT_TRUE(limits.take_attempt("b@x.io", "203.0.113.7", 0).allowed) << "an account counted already takes no slot there";
    limits.failed("c@x.io", "203.0.113.7", c);
    refused = limits.take_attempt("d@x.io", "203.0.113.7", 10'000);
    EXPECT_EQ(refused.limit, "address");
    EXPECT_EQ(refused.retry_after_ms, 50'000);
}

// Parallel attempts on one account each take an address slot while it has no failure; the first to
// fail keeps the account's one slot there, the others give theirs back.
TEST_P(SignInLimitsKept, one_account_failing_in_parallel_takes_one_slot_of_the_address) {
    auto kept = limits({60'000, 5, 2, 100});
    auto& limits = *kept;
    std::vector<AttemptDecision> racing;
    for (int i = 0; i < 3; ++i) racing.push_back(limits.take_attempt("a@x.io", "203.0.113.7", 0));
    EXPECT_TRUE(racing[0].allowed && racing[1].allowed);
    for (const auto& taken : racing) {
        if (taken.allowed) limits.failed("a@x.io", "203.0.113.7", taken);
    }
    const auto other = limits.take_attempt("b@x.io", "203.0.113.7", 0);
    ASSERT_TRUE(other.allowed) << "a@ holds one slot of two";
    limits.failed("b@x.io", "203.0.113.7", other);
    EXPECT_FALSE(limits.take_attempt("c@x.io", "203.0.113.7", 0).allowed);
}

// A window ends and a fresh one opens; an attempt settled after its window ended changes nothing
// of the next one. The reset limiter counts in the same windows.
TEST_P(SignInLimitsKept, windows_end_and_late_settlements_touch_only_their_own) {
    auto kept = limits({60'000, 1, 20, 100});
    auto& limits = *kept;
    const auto first = limits.take_attempt("a@x.io", "203.0.113.7", 0);
    ASSERT_TRUE(first.allowed);
    EXPECT_FALSE(limits.take_attempt("a@x.io", "203.0.113.7", 59'999).allowed);
    ASSERT_TRUE(limits.take_attempt("a@x.io", "203.0.113.7", 60'000).allowed) << "the window of the first attempt ended";
    limits.give_back("a@x.io", "203.0.113.7", first); // the first attempt's check, settled late
    EXPECT_FALSE(limits.take_attempt("a@x.io", "203.0.113.7", 60'001).allowed) << "the second attempt still holds its slot";

    RateLimiter resets(2, 60'000, store_.get());
    EXPECT_TRUE(resets.try_take("reset:a@x.io", 0));
    EXPECT_TRUE(resets.try_take("reset:a@x.io", 1));
    EXPECT_FALSE(resets.try_take("reset:a@x.io", 59'999));
    EXPECT_TRUE(resets.try_take("reset:b@x.io", 59'999));
    EXPECT_TRUE(resets.try_take("reset:a@x.io", 60'000));
}

// An operator lifts an account's lock-out: its failures from every address are forgotten, those of an
// account whose e-mail merely ends the same way stay.
TEST_P(SignInLimitsKept, lifting_a_lockout_forgets_the_accounts_failures_from_every_address_and_no_others) {
    auto limits = this->limits({60'000, 2, 100, 100});
    const auto fail_twice = [&](const std::string& account, const std::string& address) {
        for (int i = 0; i < 2; ++i) {
            const auto taken = limits->take_attempt(account, address, 1000);
            ASSERT_TRUE(taken.allowed);
            limits->failed(account, address, taken);
        }
    };
    fail_twice("l@x.io", "10.0.0.1");
    fail_twice("l@x.io", "10.0.0.2");
    fail_twice("evil@x.io", "10.0.0.1");
    EXPECT_FALSE(limits->take_attempt("l@x.io", "10.0.0.1", 1000).allowed);
    EXPECT_EQ(limits->lift_lockout("l@x.io", 1000), 3); // the account's count and its two pairs
    for (const char* address : {"10.0.0.1", "10.0.0.2"}) {
        const auto taken = limits->take_attempt("l@x.io", address, 1000);
        EXPECT_TRUE(taken.allowed) << address;
        limits->give_back("l@x.io", address, taken);
    }
    EXPECT_FALSE(limits->take_attempt("evil@x.io", "10.0.0.1", 1000).allowed);
}

// Lifting an account's request limits forgets what every address asked for it, and no more: another
// account's counts and each address's own budget stay.
TEST_P(SignInLimitsKept, lifting_an_accounts_request_limits_forgets_its_counts_from_every_address_and_no_others) {
    InMemoryCountWindows memory;
    store::CountWindowStore& windows = store_ ? static_cast<store::CountWindowStore&>(*store_) : memory;
    RequestLimits resets("reset", {60'000, 3, 1, 0}, windows);
    ASSERT_TRUE(resets.take("10.0.0.1", "l@x.io", 0).allowed);
    ASSERT_TRUE(resets.take("10.0.0.2", "l@x.io", 0).allowed);
    ASSERT_TRUE(resets.take("10.0.0.1", "al@x.io", 0).allowed);
    EXPECT_FALSE(resets.take("10.0.0.1", "l@x.io", 1).allowed);
    EXPECT_EQ(resets.lift("l@x.io", 1), 3); // the account's count and its two pairs
    EXPECT_EQ(resets.take("10.0.0.1", "al@x.io", 2).limit, "account_address");
    EXPECT_TRUE(resets.take("10.0.0.1", "l@x.io", 2).allowed);
    EXPECT_TRUE(resets.take("10.0.0.2", "l@x.io", 2).allowed);
    EXPECT_EQ(resets.take("10.0.0.1", "b@x.io", 2).limit, "address") << "the address spent its own budget";
}

INSTANTIATE_TEST_SUITE_P(Kept, SignInLimitsKept, ::testing::Values(Kept::in_memory, Kept::sqlite, Kept::postgres), kept_name);

} // namespace
} // namespace wickspin::api
