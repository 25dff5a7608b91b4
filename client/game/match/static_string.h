#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace wickspin::game {

// The global game record shared by every screen: who is signed in, the wallet, the tournament and
// match being played and the score to chase. One per device (per main thread); it lives for the
// whole run and survives every scene change. An empty id means "none yet".
struct StaticString {
    static thread_local std::string playername;
    static thread_local std::string socialMediaID;
    static thread_local std::string user_ID;
    static thread_local std::string OpponentPlayerID;
    static thread_local std::string JoinleaguetableID;
    static thread_local std::string semifinalMatchID;
    static thread_local std::string finalMatchID;
    static thread_local std::string tournament_ID;
    static thread_local int totalturn;
    // Runs of the innings batted first; the chaser needs one more.
    static thread_local int OpponentScore;
    static thread_local std::int64_t totalCoins; // a wallet may hold more than an int can
    static thread_local std::string tounamentname;
    static thread_local std::string tournament_StartDate;
    // Coins one match costs.
    static thread_local int bidvalue;
    static thread_local float photonDisconnectTimeout;
    static thread_local float photonDisconnectTimeoutLong;
    static thread_local std::array<int, 6> bidValues;
    static thread_local std::array<const char*, 8> bidValuesStrings;

    static std::int64_t TotalCoins() { return totalCoins; }
    static void TotalCoins(std::int64_t value) { totalCoins = value; }
};

} // namespace wickspin::game
