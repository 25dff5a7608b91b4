/*
 * Runs plan_descriptors over a table of limits and wishes for two roles, then over limits too
 * small to serve everyone. Each table row holds the inputs, the expected budgets and the number of
 * warnings, and its name becomes the test's name.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "server/common/descriptor_plan.h"

namespace wickspin::server {
namespace {

struct PlanCase {
    const char* name;
    std::size_t limit;
    std::size_t reserve;
    std::size_t api_wanted;
    std::size_t relay_wanted;
    std::size_t api_budget;
    std::size_t relay_budget;
    std::size_t warnings;
};

class DescriptorPlanFits : public ::testing::TestWithParam<PlanCase> {};

TEST_P(DescriptorPlanFits, budgets_stay_under_the_limit_less_the_reserve) {
    const auto& c = GetParam();
    // The weights 1 and 3 are fixed, so a role that sets no number gets a quarter or three
    // quarters of what the reserve leaves.
    const auto plan = plan_descriptors(c.limit, c.reserve, {{"api", c.api_wanted, 1}, {"relay", c.relay_wanted, 3}});
    EXPECT_EQ(plan.budgets, (std::vector<std::size_t>{c.api_budget, c.relay_budget}));
    EXPECT_EQ(plan.warnings.size(), c.warnings);
    // Holds for each row, whatever exact budgets it expects.
    EXPECT_LE(plan.budgets[0] + plan.budgets[1] + c.reserve, c.limit);
}

// In the third row the api's share of 19000 is 4750, so the relay's 200000 is cut to the remaining
// 14250, with one warning.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptorPlanFits,
    ::testing::Values(PlanCase{"shares_of_what_the_reserve_leaves", 20'000, 1'000, 0, 0, 4'750, 14'250, 0},
                      PlanCase{"set_limits_that_fit_are_kept", 20'000, 1'000, 500, 10'000, 500, 10'000, 0},
                      PlanCase{"a_set_limit_too_large_is_lowered_beside_the_other_roles_share", 20'000, 1'000, 0, 200'000, 4'750,
                               14'250, 1},
                      PlanCase{"a_small_set_limit_is_kept_whole_and_the_large_one_takes_the_rest", 256, 0, 8, 100'000, 8, 248, 1},
                      PlanCase{"two_set_limits_too_large_get_equal_parts", 1'000, 0, 5'000, 9'000, 500, 500, 2}),
    [](const auto& plan_case) { return std::string(plan_case.param.name); });

TEST(DescriptorPlanRefuses, a_limit_that_leaves_a_role_no_connection) {
    EXPECT_THROW(plan_descriptors(1'000, 1'000, {{"relay", 0, 1}}), std::runtime_error);
    // Two descriptors remain, and the api's quarter of them rounds down to 0.
    EXPECT_THROW(plan_descriptors(1'002, 1'000, {{"api", 0, 1}, {"relay", 0, 3}}), std::runtime_error);
}

} // namespace
} // namespace wickspin::server
