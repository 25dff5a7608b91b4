#pragma once

#include <string>

#include "client/engine/component.h"
#include "client/game/tournament/tournament_stage.h"

namespace wickspin::game {

// Starts, on `owner`, the report of `winner` as the winner of this device's match of `stage`, to
// that stage's endpoint with the match's ids from the game record; no stage, no report.
void StartStageWinnerReport(engine::Component& owner, TournamentStage stage, const std::string& winner);

} // namespace wickspin::game
