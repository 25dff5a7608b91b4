/*
 * Picks the winner endpoint for a stage and starts its request as a coroutine on the owner, taking
 * the match and tournament ids from StaticString at the moment of the call.
 */
#include "client/game/tournament/stage_winner_report.h"

#include "client/game/match/static_string.h"
#include "client/game/online/game_connection.h"

namespace wickspin::game {

void StartStageWinnerReport(engine::Component& owner, TournamentStage stage, const std::string& winner) {
    switch (stage) {
    case TournamentStage::League:
        owner.StartCoroutine(
            GameConnection::UpdateleaguematchWinner(StaticString::JoinleaguetableID, winner, StaticString::tournament_ID));
        break;
    case TournamentStage::Semifinal:
        // The argument order differs from the other two calls: tournament id first, winner last.
        owner.StartCoroutine(
            GameConnection::UpdatedSemifinalWinner(StaticString::tournament_ID, StaticString::semifinalMatchID, winner));
        break;
    case TournamentStage::Final:
        owner.StartCoroutine(
            GameConnection::UpdatedFinalMatchWiner(StaticString::finalMatchID, winner, StaticString::tournament_ID));
        break;
    case TournamentStage::None:
        break;
    }
}

} // namespace wickspin::game
