#pragma once
// Test support for tournament matches: a device entered in a stage with known ids, and what it
// reported.

#include <optional>
#include <string>
#include <vector>

#include "client/game/tournament/tournament_stage.h"
#include "testsupport/client/scripted_web_client.h"

namespace wickspin::game::testing {

// The ids every stage test plays with.
inline constexpr const char* kTournamentId = "2";
inline constexpr const char* kLeagueMatchId = "L5";
inline constexpr const char* kSemifinalMatchId = "S6";
inline constexpr const char* kFinalMatchId = "F7";

// A winner report: the endpoint's script and its form, fields in order.
struct Report {
    std::string file;
    WebForm fields;
};
Report LeagueReport(const std::string& winner);
Report SemifinalReport(const std::string& winner);
Report FinalReport(const std::string& winner);
// The winner reports the device sent, in order.
std::vector<Report> WinnerReports(const ScriptedWebClient& web);

// The exit element and the two ways on of the result popup; an exit of none is left as it was.
struct Ways {
    std::optional<bool> exit;
    bool to_semifinal = false;
    bool to_final = false;
};

// On the device's thread: tournament mode, the stage's flags as its start leaves them, this
// player's and the opponent's user ids, the fixed ids above, and `web` as its backend.
void EnterStage(TournamentStage stage, const std::string& user_id, const std::string& opponent_id, ScriptedWebClient& web);
// Whether the stage's over flag is set.
bool StageOver(TournamentStage stage);

} // namespace wickspin::game::testing
