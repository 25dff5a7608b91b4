#pragma once

#include <string>

#include "client/game/match/ball_outcome.h"

namespace wickspin::game {

// The rules of one innings and of the change to the chase: six legal balls make an innings
// (wickets never end one), and the chaser needs one run more than the first innings made.

inline constexpr int kBallsPerInnings = 6;

// The score of the innings in progress.
struct InningsScore {
    int runs = 0;
    int wickets = 0;
    int legal_balls = 0;

    friend bool operator==(const InningsScore&, const InningsScore&) = default;
};

// The score after `ball`: a catch adds a wicket and no runs, any other ball its runs; only a legal
// ball (not a wide, not a no-ball) counts towards the six.
constexpr InningsScore ScoreAfterBall(InningsScore score, const BallOutcome& ball) {
    if (ball.wicket) {
        ++score.wickets;
    } else {
        score.runs += ball.runs;
    }
    if (ball.legal) ++score.legal_balls;
    return score;
}

constexpr bool InningsComplete(int legal_balls) { return legal_balls == kBallsPerInnings; }
constexpr int RunsToWin(int target) { return target + 1; }
// The chase is won the moment its runs exceed the first innings' runs; a tie is not enough.
constexpr bool TargetPassed(int runs, int target) { return runs > target; }

// The innings flags of a match: between two players the first batter's innings, its end and the
// chase's start; against the computer the computer's innings, its end, and the first spin asked for
// the computer (which marks the chase as under way from the computer's first ball on).
struct InningsFlags {
    bool first_started = false;
    bool first_over = false;
    bool chase_started = false;
};

// Whether this ball ends the first innings: its sixth legal ball, while the first innings runs.
// Between two players the chase must not have started; against the computer that flag is set
// during the computer's own innings and is not looked at.
constexpr bool FirstInningsEndsNow(bool against_computer, InningsFlags flags, int legal_balls) {
    return InningsComplete(legal_balls) && flags.first_started && !flags.first_over && (against_computer || !flags.chase_started);
}

// Whether the chase is being batted, so a ball may decide the match.
constexpr bool ChaseUnderWay(InningsFlags flags) { return flags.first_started && flags.first_over && flags.chase_started; }

// The lines the change of innings writes: what the chaser needs, what the first batter made, and
// the target line (between two players the first innings' runs, against the computer the runs the
// player needs).
std::string RunsNeededLine(int target);
std::string FirstInningsLine(int target);
std::string TargetLine(bool against_computer, int target, int wickets);

} // namespace wickspin::game
