#pragma once

#include <optional>
#include <string>
#include <vector>

#include "client/game/tournament/tournament_stage.h"

namespace wickspin::game {

// How the chase of a match ended, as this device saw it.
struct ChaseEnd {
    bool against_computer = false;
    bool sixth_ball = false; // on the chase's sixth legal ball; else early, as soon as the target was passed
    bool chased = false;     // the chaser's runs passed the first innings' runs
    bool won = false;        // this device's side won
};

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
// the player's, the opponent's and the tournament's ids from the game record. The computer's id is
// "1", and the device that reports is the one that batted first, or the one player against the
// computer.
StageResult ResultOfStage(TournamentStage stage, const ChaseEnd& end, bool chaser);

// The win message of a stage: what the winner's panel says, also when the opponent left.
std::string WinMessageOf(TournamentStage stage);

} // namespace wickspin::game
