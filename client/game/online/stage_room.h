#pragma once

#include <optional>
#include <string>
#include <vector>

#include "client/game/tournament/tournament_requests.h"

namespace wickspin::game {

// The room of a tournament match. Only its two scheduled sides work its name out, and it is made
// invisible, so random matchmaking never takes it: the match name the backend knows the match by
// ("FirstLeagueMatch" ... "thefinalMatch"), a dot, the tournament id, a dot, and what tells this
// match from every other of its slot in every edition: the user ids of the two league places
// ("17-42"), or the semifinal's or the final's match id. A name past the room service's 64 bytes
// carries a digest of that last part instead.

inline constexpr std::size_t kRoomNameLimit = 64;

// The league match's room, or nothing when the player holds neither place of that league match.
std::optional<std::string> LeagueRoomName(const std::string& match_name, const std::string& tournament_id,
                                          const std::string& user_id, const std::vector<LeaguePlace>& places);
// A semifinal's or the final's room, or nothing while the match id is not known.
std::optional<std::string> StageRoomName(const std::string& match_name, const std::string& tournament_id,
                                         const std::string& match_id);
// The match name a room's match goes by at the backend: a tournament room's name up to its first
// dot, any other room's name whole.
std::string MatchNameOfRoom(const std::string& room_name);

} // namespace wickspin::game
