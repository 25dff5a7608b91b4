/*
 * Puts a device into a chosen tournament stage and describes the winner reports a test expects
 * from it. Entering a stage writes the game's static state and connects the scripted web client;
 * after play, the recorded requests are filtered down to winner reports, to be set against ones
 * built here from the same fixed ids. The stage's over flag is read back separately.
 */
#include "testsupport/client/stage_fixture.h"

#include "client/game/match/static_string.h"
#include "client/game/menu/start_script_controller.h"
#include "client/game/platform/services.h"
#include "client/game/tournament/tournament_sheduled.h"

namespace wickspin::game::testing {

namespace {
constexpr const char* kLeagueScript = "update_league_winner_in_semifinal_match_api.php";
constexpr const char* kSemifinalScript = "update_semi_final_winner_in_final_match_api.php";
constexpr const char* kFinalScript = "update_winner_in_final_match_api.php";
} // namespace

Report LeagueReport(const std::string& winner) {
    return {kLeagueScript, {{"tbl_league_id", kLeagueMatchId}, {"winner_id", winner}, {"tournament_id", kTournamentId}}};
}

// The tournament id comes first here, while the other two reports put it last; the field order
// belongs to the expected form.
Report SemifinalReport(const std::string& winner) {
    return {kSemifinalScript,
            {{"tournament_id", kTournamentId}, {"tbl_semii_final_match_id", kSemifinalMatchId}, {"winner_id", winner}}};
}

Report FinalReport(const std::string& winner) {
    return {kFinalScript, {{"tbl_final_match_id", kFinalMatchId}, {"winner_id", winner}, {"tournament_id", kTournamentId}}};
}

std::vector<Report> WinnerReports(const ScriptedWebClient& web) {
    std::vector<Report> reports;
    for (const auto& request : web.sent) {
        for (const char* script : {kLeagueScript, kSemifinalScript, kFinalScript}) {
            // None of the three names is the ending of another, so a request adds at most one
            // report. Other requests are passed over.
            if (request.url.ends_with(script)) reports.push_back({script, request.form});
        }
    }
    return reports;
}

// Flags are only raised here, never lowered, so the device should come with its stage flags still
// down. `web` is kept by address and has to outlive its use by the game.
void EnterStage(TournamentStage stage, const std::string& user_id, const std::string& opponent_id, ScriptedWebClient& web) {
    StartScriptController::gameType = GameMode::TournamentMode;
    StaticString::user_ID = user_id;
    StaticString::OpponentPlayerID = opponent_id;
    StaticString::tournament_ID = kTournamentId;
    // All three match ids are set whatever the stage, and they differ, so a report that carries
    // the wrong stage's id stands out.
    StaticString::JoinleaguetableID = kLeagueMatchId;
    StaticString::semifinalMatchID = kSemifinalMatchId;
    StaticString::finalMatchID = kFinalMatchId;
    TournamentSheduled::_isleaguematchStart = true;
    TournamentSheduled::matchName = "FirstLeagueMatch";
    // Earlier stages count as played: entering the final marks the league and semifinal over and
    // the final started. The entered stage's own over flag is left alone, so StageOver tells what
    // play did to it.
    if (stage == TournamentStage::Semifinal || stage == TournamentStage::Final) {
        TournamentSheduled::_isleaguematchOver = true;
        TournamentSheduled::_IsSemifinalmatchStart = true;
        SheduledSemifinalMatches::matchName = "FirstSemifinal";
    }
    if (stage == TournamentStage::Final) {
        TournamentSheduled::_IsSemifinalmatchOver = true;
        TournamentSheduled::IsFinalmatchStart = true;
        SheduledFinalMatch::matchName = "thefinalMatch";
    }
    CurrentServices().web = &web;
    CurrentServices().api_base_url = "http://backend.test/api/";
}

bool StageOver(TournamentStage stage) {
    switch (stage) {
    case TournamentStage::League:
        return TournamentSheduled::_isleaguematchOver;
    case TournamentStage::Semifinal:
        return TournamentSheduled::_IsSemifinalmatchOver;
    case TournamentStage::Final:
        return TournamentSheduled::_IsFinalMatchOver;
    case TournamentStage::None:
        break;
    }
    return false;
}

} // namespace wickspin::game::testing
