#pragma once

#include <optional>
#include <string>
#include <vector>

#include "client/game/match/decision_rules.h"
#include "client/game/tournament/tournament_stage.h"

namespace wickspin::game {

// What a decided tournament match shows and does on this device.
struct StageResult {
    std::vector<std::string> error_lines; // written to the log in this order
    std::optional<std::string> winner;    // reported to the stage's winner endpoint from this device
    bool won = false;                     // the win panel, else the loss panel
    std::string message;                  // the panel's text
    bool semifinal_list = false;          // the semifinal player list is asked for
    std::optional<bool> exit;             // the exit element shown or hidden; none: left as it is
    bool to_semifinal = false;            // the way on to the semifinal stage
    bool to_final = false;                // the way on to the final
};

// The result of a decided match of `stage` (not None); `chaser` is whether this device chased. Reads
// the player's, the opponent's and the tournament's ids from the game record. Who wins, who reports
// and what is reported are the decision rules' (decision_rules.h).
StageResult ResultOfStage(TournamentStage stage, const ChaseEnd& end, bool chaser);

// The win message of a stage: what the winner's panel says, also when the opponent left.
std::string WinMessageOf(TournamentStage stage);

} // namespace wickspin::game
