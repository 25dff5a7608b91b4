// What a match costs and pays, by opponent and wallet, without a scene.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/game/match/match_stake.h"

namespace wickspin::game {
namespace {

TEST(MatchStake, a_random_match_is_looked_for_from_fifty_coins) {
    struct Case {
        int wallet;
        bool affords;
    };
    // The pair 49 and 50 pins the limit as inclusive; a negative wallet is simply refused.
    const std::vector<Case> cases{{-100, false}, {0, false}, {49, false}, {50, true}, {51, true}, {100, true}, {5000, true}};
    for (const auto& c : cases) EXPECT_EQ(AffordsRandomMatch(c.wallet), c.affords) << c.wallet;
}

TEST(MatchStake, a_match_between_two_players_takes_the_bid_and_a_computer_match_is_free) {
    struct Case {
        const char* name;
        Opponent opponent;
        bool account;
        MatchStake stake;
    };
    // Stakes are compared whole, coins and taker together. Against the computer both sessions get
    // the default stake, 0 coins taken by nobody, although the test passes a bid of 100.
    const std::vector<Case> cases{
        {"account against a player", Opponent::Player, true, {100, StakeTaker::Backend}},
        {"guest against a player", Opponent::Player, false, {100, StakeTaker::DeviceWallet}},
        {"account against the computer", Opponent::Computer, true, {0, StakeTaker::Nobody}},
        {"guest against the computer", Opponent::Computer, false, {0, StakeTaker::Nobody}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StakeOfMatch(c.opponent, c.account, 100), c.stake);
    }
    // A second bid value shows that the 100 of the table is not built into the rule.
    EXPECT_EQ(StakeOfMatch(Opponent::Player, false, 250).coins, 250) << "the game record's bid is the stake";
    EXPECT_EQ(MatchPot(100), 200);
}

TEST(MatchStake, the_device_wallet_pays_a_stake_down_to_nothing_and_never_below) {
    struct Case {
        int wallet;
        int after;
    };
    // A wallet of 60 would fall to -40 and is held at 0. A wallet already at -100 would reach -200
    // and also comes back as 0, so paying a stake can raise a negative wallet.
    const std::vector<Case> cases{{500, 400}, {101, 1}, {100, 0}, {60, 0}, {0, 0}, {-100, 0}};
    for (const auto& c : cases) EXPECT_EQ(WalletAfterStake(c.wallet, 100), c.after) << c.wallet;
}

} // namespace
} // namespace wickspin::game
