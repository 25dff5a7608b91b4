#include "client/game/tournament/tournament_sheduled.h"

namespace wickspin::game {

thread_local bool TournamentSheduled::_isleaguematchStart = false;
thread_local bool TournamentSheduled::_isleaguematchOver = false;
thread_local bool TournamentSheduled::_IsSemifinalmatchStart = false;
thread_local bool TournamentSheduled::_IsSemifinalmatchOver = false;
thread_local bool TournamentSheduled::IsFinalmatchStart = false;
thread_local bool TournamentSheduled::_IsFinalMatchOver = false;
thread_local std::string TournamentSheduled::matchName;
thread_local std::string SheduledSemifinalMatches::matchName;
thread_local std::string SheduledFinalMatch::matchName;

} // namespace wickspin::game
