/*
 * Builds the three texts written at the change of innings; the runs needed come from RunsToWin, so
 * a target of 12 asks for 13 runs.
 */
#include "client/game/match/innings_rules.h"

namespace wickspin::game {

std::string RunsNeededLine(int target) { return "you need " + std::to_string(RunsToWin(target)) + " runs  to win "; }

std::string FirstInningsLine(int target) { return "You Score is " + std::to_string(target) + " run "; }

std::string TargetLine(bool against_computer, int target, int wickets) {
    const int shown = against_computer ? RunsToWin(target) : target;
    return "Target : " + std::to_string(shown) + "/" + std::to_string(wickets);
}

} // namespace wickspin::game
