#pragma once

#include <cstdint>

namespace wickspin::game {

// What a match costs and pays. A match between two players, random or tournament alike, takes one
// stake from each player as its match scene loads: the backend takes a signed-in account's, the
// device wallet pays a guest's and never goes below 0. A match against the computer is free. No
// match pays anything out, whatever its verdict: the pot of both stakes is shown by nothing.

// Coins the wallet must hold for the game mode screen to look for a random match; a tournament's
// matches ask for none.
inline constexpr int kRandomMatchMinimumCoins = 50;

enum class StakeTaker { Nobody, Backend, DeviceWallet };
enum class Opponent { Player, Computer };

struct MatchStake {
    int coins = 0; // from each player
    StakeTaker taker = StakeTaker::Nobody;

    friend bool operator==(const MatchStake&, const MatchStake&) = default;
};

constexpr bool AffordsRandomMatch(std::int64_t wallet_coins) { return wallet_coins >= kRandomMatchMinimumCoins; }

// The stake of a match whose scene is loading; `bid` is the game record's stake.
constexpr MatchStake StakeOfMatch(Opponent opponent, bool account_session, int bid) {
    if (opponent == Opponent::Computer) return {};
    return {bid, account_session ? StakeTaker::Backend : StakeTaker::DeviceWallet};
}

// The device wallet once a guest's stake is paid out of it.
constexpr std::int64_t WalletAfterStake(std::int64_t wallet_coins, std::int64_t stake) {
    const std::int64_t left = wallet_coins - stake;
    return left > 0 ? left : 0;
}

// Both players' stakes.
constexpr int MatchPot(int bid) { return 2 * bid; }

} // namespace wickspin::game
