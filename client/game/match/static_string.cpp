/*
 * Defines the storage of the shared game record and the values it starts with: empty ids and
 * names, an empty wallet, and preset turns, stakes and timeouts.
 */
#include "client/game/match/static_string.h"

namespace wickspin::game {

// Each thread gets its own copy, so a value set on one device's thread is not seen on another's.
thread_local std::string StaticString::playername;
thread_local std::string StaticString::socialMediaID;
thread_local std::string StaticString::user_ID;
thread_local std::string StaticString::OpponentPlayerID;
thread_local std::string StaticString::JoinleaguetableID;
thread_local std::string StaticString::semifinalMatchID;
thread_local std::string StaticString::finalMatchID;
thread_local std::string StaticString::tournament_ID;
thread_local int StaticString::totalturn = 6;
thread_local int StaticString::OpponentScore = 0;
thread_local std::int64_t StaticString::totalCoins = 0;
thread_local std::string StaticString::tounamentname;
thread_local std::string StaticString::tournament_StartDate;
thread_local int StaticString::bidvalue = 100;
thread_local float StaticString::photonDisconnectTimeout = 0.2F;
thread_local float StaticString::photonDisconnectTimeoutLong = 300;
thread_local std::array<int, 6> StaticString::bidValues{5, 10, 15, 20, 25, 30};
// Holds pointers to string literals, which last for the whole program and need no freeing.
thread_local std::array<const char*, 8> StaticString::bidValuesStrings{"50", "100", "200", "300", "400", "500", "600", "700"};

} // namespace wickspin::game
