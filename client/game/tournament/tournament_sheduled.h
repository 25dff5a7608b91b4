#pragma once

#include <string>

#include "client/engine/component.h"

namespace wickspin::game {

// The league schedule controller. Its stage flags live for the whole run and are only ever set to
// true, so a run passes through at most one league match, one semifinal and one final.
class TournamentSheduled : public engine::Component {
public:
    static thread_local bool _isleaguematchStart;
    static thread_local bool _isleaguematchOver;
    static thread_local bool _IsSemifinalmatchStart; // NOLINT(bugprone-reserved-identifier)
    static thread_local bool _IsSemifinalmatchOver;  // NOLINT(bugprone-reserved-identifier)
    static thread_local bool IsFinalmatchStart;
    static thread_local bool _IsFinalMatchOver;      // NOLINT(bugprone-reserved-identifier)
    // Room name of the league match being played ("FirstLeagueMatch" ...).
    static thread_local std::string matchName;

    [[nodiscard]] static bool LeagueStage() { return _isleaguematchStart && !_isleaguematchOver && !_IsSemifinalmatchStart; }
    [[nodiscard]] static bool SemifinalStage() { return _IsSemifinalmatchStart && _isleaguematchOver && !_IsSemifinalmatchOver; }
    [[nodiscard]] static bool FinalStage() { return IsFinalmatchStart && _IsSemifinalmatchOver; }
};

// The semifinal and final schedules: the room names of their matches.
class SheduledSemifinalMatches : public engine::Component {
public:
    static thread_local std::string matchName; // "FirstSemifinal" or "SecondSemifinal"
};

class SheduledFinalMatch : public engine::Component {
public:
    static thread_local std::string matchName; // "thefinalMatch"
};

} // namespace wickspin::game
