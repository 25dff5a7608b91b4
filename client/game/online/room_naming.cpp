/*
 * Decides how a room is named and what follows a failed creation. The functions work from their
 * arguments and do not call the room service, so the rules can be checked as plain tables.
 */
#include "client/game/online/room_naming.h"

#include "client/game/online/stage_room.h"

namespace wickspin::game {

std::string RandomRoomName(int number) { return std::string(kRandomRoomPrefix) + std::to_string(number); }

std::optional<std::string> RoomNameOfStage(TournamentStage stage, const StageRoomKeys& keys) {
    switch (stage) {
    case TournamentStage::League:
        return LeagueRoomName(keys.match_name, keys.tournament_id, keys.user_id, keys.places);
    case TournamentStage::Semifinal:
    case TournamentStage::Final:
        return StageRoomName(keys.match_name, keys.tournament_id, keys.match_id);
    case TournamentStage::None:
        break;
    }
    // Standing after the switch, this also covers a stage value outside the listed ones.
    return std::nullopt;
}

std::optional<std::string_view> RoomCreatedLine(TournamentStage stage) {
    switch (stage) {
    case TournamentStage::Semifinal:
        return "On Room Created in Semifinal";
    case TournamentStage::League:
        return "On Room Created in LeagueMatch";
    case TournamentStage::Final:
        return "On Room Created in FinalMatch";
    case TournamentStage::None:
        break;
    }
    return std::nullopt;
}

AfterCreateFailure NextAfterCreateFailure(GameMode mode, bool name_taken, int creation_attempts, int stage_join_attempts) {
    if (mode == GameMode::TournamentMode) {
        // The opponent made the room a moment ago: it is joined, not made again.
        return name_taken && stage_join_attempts < kRoomCreationAttempts ? AfterCreateFailure::JoinTakenRoom
                                                                         : AfterCreateFailure::GiveUp;
    }
    // With a limit of 3, failures 1 and 2 lead to a new name and failure 3 gives up. Whether the
    // name was taken plays no part here, while a tournament match gives up at once on any other
    // cause.
    return creation_attempts < kRoomCreationAttempts ? AfterCreateFailure::CreateUnderNewName : AfterCreateFailure::GiveUp;
}

} // namespace wickspin::game
