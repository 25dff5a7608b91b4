#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/game/match/game_mode.h"
#include "client/game/tournament/tournament_requests.h"
#include "client/game/tournament/tournament_stage.h"

namespace wickspin::game {

// The rooms matchmaking looks for and makes, by mode and stage. A random match joins any free
// listed room, or makes one named "RoomforRandomOption" and a number; a tournament match meets only
// its scheduled opponent in an unlisted room named after the match (see stage_room.h).

inline constexpr std::string_view kRandomRoomPrefix = "RoomforRandomOption";
// A random room's number is drawn from 0 up to, not including, this.
inline constexpr int kRandomRoomNumbers = 10000;
// A failed room creation is tried again this many times in all (a random room under a new name, a
// stage room by joining the one the opponent made) before the player is told.
inline constexpr int kRoomCreationAttempts = 3;

std::string RandomRoomName(int number);

// Whether random matchmaking may place a player in a room made in `mode`: a tournament match's room
// is found by its name only.
constexpr bool ListedInMatchmaking(GameMode mode) { return mode != GameMode::TournamentMode; }

// What tells a tournament match's room from every other: the schedule's name of the match, the
// tournament, and the player with the league places (league) or the match's row id (semifinal, final).
struct StageRoomKeys {
    std::string match_name;
    std::string tournament_id;
    std::string user_id;
    std::string match_id;
    std::vector<LeaguePlace> places;
};

// The room of the stage's match, or nothing when no stage is played, the player holds no place in
// the league match, or the semifinal's or final's match is not known yet.
std::optional<std::string> RoomNameOfStage(TournamentStage stage, const StageRoomKeys& keys);

// The error-level line that says which stage a room is made for; nothing outside a stage.
std::optional<std::string_view> RoomCreatedLine(TournamentStage stage);

// What follows a failed room creation. `creation_attempts` counts the creations of this
// matchmaking, `stage_join_attempts` its joins of the stage room, both with the one that failed.
enum class AfterCreateFailure { CreateUnderNewName, JoinTakenRoom, GiveUp };
AfterCreateFailure NextAfterCreateFailure(GameMode mode, bool name_taken, int creation_attempts, int stage_join_attempts);

} // namespace wickspin::game
