/*
 * Turns the stage flags of TournamentSheduled into a single stage value, and sets the over flag
 * when a stage's match is decided. Nothing is stored here, so the answer follows the flags at the
 * moment of the call.
 */
#include "client/game/tournament/tournament_stage.h"

#include "client/game/menu/start_script_controller.h"
#include "client/game/tournament/tournament_sheduled.h"

namespace wickspin::game {

TournamentStage CurrentTournamentStage() {
    if (StartScriptController::gameType != GameMode::TournamentMode) return TournamentStage::None;
    // The flags make the three conditions exclusive.
    if (TournamentSheduled::LeagueStage()) return TournamentStage::League;
    // With the league started and over but no semifinal started, League fails on the over flag,
    // this test fails on the start flag, and the result is None.
    if (TournamentSheduled::SemifinalStage()) return TournamentStage::Semifinal;
    if (TournamentSheduled::FinalStage()) return TournamentStage::Final;
    return TournamentStage::None;
}

void MarkStageOver(TournamentStage stage) {
    switch (stage) {
    case TournamentStage::League:
        TournamentSheduled::_isleaguematchOver = true;
        break;
    case TournamentStage::Semifinal:
        TournamentSheduled::_IsSemifinalmatchOver = true;
        break;
    case TournamentStage::Final:
        TournamentSheduled::_IsFinalMatchOver = true;
        break;
    case TournamentStage::None:
        break;
    }
}

} // namespace wickspin::game
