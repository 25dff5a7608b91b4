#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "client/game/tournament/tournament_stage.h"

namespace wickspin::game {

// Who wins a match and what each device makes of it. Both devices of a room score the same balls,
// so they reach the same verdict at the same ball, each for its own side. The chaser is the room's
// master client; against the computer the player chases, the computer having batted first.

// The computer opponent's id at the backend.
inline constexpr std::string_view kComputerPlayerId = "1";

// How the chase of a match ended, as this device saw it.
struct ChaseEnd {
    bool against_computer = false;
    bool sixth_ball = false; // on the chase's sixth legal ball; else early, as soon as the target was passed
    bool chased = false;     // the chaser's runs passed the first innings' runs
    bool won = false;        // this device's side won

    friend bool operator==(const ChaseEnd&, const ChaseEnd&) = default;
};

// The chase as it stands after a ball of it.
struct ChaseState {
    bool against_computer = false;
    bool chaser = false; // this device chases; always so against the computer
    int runs = 0;
    int target = 0; // the first innings' runs
    int legal_balls = 0;
};

// How the chase ended with this ball, if it did: on its sixth legal ball, or earlier the moment its
// runs pass the target (a wide or a no-ball included). A tie goes to the side that batted first.
std::optional<ChaseEnd> ChaseEndAfterBall(const ChaseState& chase);

inline constexpr std::string_view kChasedEarlyLine = "You Chase the Score before you complete 6 balls";

// The error-level log line with which this device tells its side of a verdict between two players
// (and of an early chase against the computer); nothing for a chase against the computer that
// used its six balls.
std::optional<std::string_view> VerdictLine(const ChaseEnd& end, bool chaser);

// The winner this device reports to the backend, or nothing when the other device reports: the
// first batter's device reports between two players, the player's own against the computer.
std::optional<std::string> ReportedWinner(const ChaseEnd& end, bool chaser, const std::string& me, const std::string& opponent);

// Where the winner of a stage's match goes on to: the league's to the semifinals, a semifinal's to
// the final; the final's, and a random match's, nowhere.
struct WayOn {
    bool to_semifinal = false;
    bool to_final = false;

    friend bool operator==(const WayOn&, const WayOn&) = default;
};
WayOn WayOnForWinner(TournamentStage stage);

// The opponent left a match this device had not decided: the player who stays wins it, is
// reported the winner in every tournament stage (the next stage waits for that result), goes on as
// after a win on the field, and leaves a tournament match's room.
struct DepartureVerdict {
    std::optional<std::string> log_line;
    std::optional<std::string> winner; // reported to the stage's winner endpoint
    WayOn way_on;
    bool stage_over = false;  // the stage's over flag is set
    bool leaves_room = false; // out of the room at once, keeping the place inactive
};
// Nothing when this device has decided the match already: it stays as it was decided. `master` is
// whether this device is the room's master client now, after the departure.
std::optional<DepartureVerdict> VerdictOnDeparture(bool decided, TournamentStage stage, bool master, const std::string& me,
                                                   const std::string& opponent);

} // namespace wickspin::game
