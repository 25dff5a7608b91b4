#pragma once

#include "client/game/tournament/tournament_requests.h"

namespace wickspin::game {

// What the backend's refusals of a tournament match mean for the device. A refused join-league
// means the backend will not count the match: it stops at once, undecided, and the result popup
// shows why with only the way out. A refused winner report that can never count (anything but a
// result already recorded, which may be the opponent's agreeing report) takes back the result the
// popup announced, and its way on. Outside a tournament match, or with no refusal, nothing happens.
void HeedJoinLeagueAnswer(const StageAnswer& taken);
void HeedWinnerReportAnswer(const StageAnswer& taken);

} // namespace wickspin::game
