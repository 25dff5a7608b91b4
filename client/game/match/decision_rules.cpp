/*
 * Pure decisions about a match, worked out from the arguments alone with no scene or network.
 * ChaseEndAfterBall turns the state after a ball into a ChaseEnd, from which VerdictLine and
 * ReportedWinner derive the log line and the report. A departure goes through VerdictOnDeparture
 * instead, which shares WayOnForWinner.
 */
#include "client/game/match/decision_rules.h"

#include "client/game/match/innings_rules.h"

namespace wickspin::game {

std::optional<ChaseEnd> ChaseEndAfterBall(const ChaseState& chase) {
    const bool chaser = chase.against_computer || chase.chaser;
    const bool passed = TargetPassed(chase.runs, chase.target);
    // The chaser wins by passing and the other side by not being passed, hence the comparison. On
    // a 20-20 tie passed is false, so the first batter gets false == false and wins.
    if (InningsComplete(chase.legal_balls)) return ChaseEnd{chase.against_computer, true, passed, passed == chaser};
    // The ball count is tested again so that a count beyond six yields no result, even with the
    // target passed.
    if (chase.legal_balls < kBallsPerInnings && passed) return ChaseEnd{chase.against_computer, false, true, chaser};
    return std::nullopt;
}

std::optional<std::string_view> VerdictLine(const ChaseEnd& end, bool chaser) {
    if (end.against_computer) {
        if (end.sixth_ball) return std::nullopt;
        return kChasedEarlyLine;
    }
    if (!end.sixth_ball) return chaser ? kChasedEarlyLine : "Score Chased So loss";
    if (end.chased) return chaser ? "You Chase the Score On Last ball so You Win" : "your score chased so you loss";
    return chaser ? "You Not chase the Score so you lost this match" : "You Secure your target So you won";
}

std::optional<std::string> ReportedWinner(const ChaseEnd& end, bool chaser, const std::string& me, const std::string& opponent) {
    if (end.against_computer) return end.won ? me : std::string(kComputerPlayerId);
    if (chaser) return std::nullopt;
    return end.won ? me : opponent;
}

WayOn WayOnForWinner(TournamentStage stage) {
    return WayOn{stage == TournamentStage::League, stage == TournamentStage::Semifinal};
}

std::optional<DepartureVerdict> VerdictOnDeparture(bool decided, TournamentStage stage, bool master, const std::string& me,
                                                   const std::string& opponent) {
    if (decided) return std::nullopt;
    DepartureVerdict verdict;
    verdict.way_on = WayOnForWinner(stage);
    // A random match has no stage, so nothing is reported and no room is left.
    if (stage == TournamentStage::None) return verdict;
    verdict.log_line = master ? "Opponent Player id " + opponent + "win" : "User Player id " + me + "win";
    verdict.winner = me;
    verdict.stage_over = true;
    verdict.leaves_room = true;
    return verdict;
}

} // namespace wickspin::game
