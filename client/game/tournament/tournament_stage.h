#pragma once

namespace wickspin::game {

// The stage of the tournament match being played, from the stage flags: none outside tournament
// mode, before the first league tap, and between a stage's decision and the next stage's tap.
enum class TournamentStage { None, League, Semifinal, Final };

[[nodiscard]] TournamentStage CurrentTournamentStage();
// Sets the stage's over flag: its match is decided.
void MarkStageOver(TournamentStage stage);

} // namespace wickspin::game
