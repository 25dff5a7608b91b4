/*
 * Turns the end of a tournament chase into what one device logs, reports and displays for it, as a
 * plain value; nothing is shown or sent here. ResultOfStage picks the builder of the stage. The
 * semifinal and final builders first call LeagueResult and then overwrite what differs, so a
 * change to the league's table reaches both of them wherever they don't replace the field. The
 * winner to report is set in LeagueResult alone and passes through the others untouched. The ids
 * come from StaticString at the moment of the call, so they must be filled in before it.
 */
#include "client/game/match/stage_result.h"

#include <string_view>

#include "client/game/match/static_string.h"

namespace wickspin::game {

namespace {
constexpr std::string_view kChasedOnLastBall = "You Chase the Score After complete 6 balls";

// The stage's way on for a winner, none for a loser.
void SetWayOn(StageResult& result, TournamentStage stage) {
    const WayOn way = result.won ? WayOnForWinner(stage) : WayOn{};
    result.to_semifinal = way.to_semifinal;
    result.to_final = way.to_final;
}

// The league's table; the semifinal and the final differ from it in places.
StageResult LeagueResult(const ChaseEnd& end, bool chaser) {
    const std::string& me = StaticString::user_ID;
    const std::string& opponent = StaticString::OpponentPlayerID;
    StageResult result;
    result.won = end.won;
    result.winner = ReportedWinner(end, chaser, me, opponent);
    result.message = end.won ? "Congratulation you won the Match you ar qualify for Semifinals"
                             : "Sorry you lose the match and you are eleminated this tournaments";
    // In the league the exit and the way on exclude each other: a loser gets the exit, a winner
    // the way to the semifinal.
    result.exit = !end.won;
    SetWayOn(result, TournamentStage::League);
    // A loss to the computer logs nothing, and neither outcome asks for the semifinal list, since
    // this branch returns before the flag is touched.
    if (end.against_computer) {
        if (end.won) {
            // The "Is Winner" line must stay last: SemifinalResult drops it with pop_back.
            result.error_lines = {std::string(end.sixth_ball ? kChasedOnLastBall : kChasedEarlyLine),
                                  "StaticString.user_ID" + me + "Is Winner"};
        }
        return result;
    }
    // Between two players the verdict line comes first on both sides, but for the first batter
    // whose score was chased on the last ball.
    const std::string verdict(VerdictLine(end, chaser).value_or(""));
    if (chaser) {
        // The chaser's device reports nothing; the first batter's does.
        result.error_lines = {verdict};
        // The list is asked for by the winning side only, here or in the branch for an unchased
        // score below, so two devices make one request between them.
        result.semifinal_list = end.won;
        return result;
    }
    // A tie lands here too: 6 runs against 6 is not a chase, so the first batter wins.
    if (!end.chased) {
        result.error_lines = {verdict, "Winner id is" + me, "StaticString.OpponentPlayerID" + me,
                              "Calling API of update League match winner  you win match  with your ID" + me +
                                  "Update Semifinalist"};
        result.semifinal_list = true;
    } else if (end.sixth_ball) {
        result.error_lines = {"Tournament iD is" + StaticString::tournament_ID, "StaticString.OpponentPlayerID" + opponent,
                              "Calling API of update League match winner if you loose match opponent is Winner id is" + opponent};
    } else {
        result.error_lines = {verdict, "Winner id is" + opponent, "StaticString.OpponentPlayerID" + opponent,
                              "Calling API of update League match winner  you are not secure your score  opponent ID is winner"};
    }
    return result;
}

StageResult SemifinalResult(const ChaseEnd& end, bool chaser) {
    StageResult result = LeagueResult(end, chaser);
    result.message = end.won ? "Congratulation you are in final" : "Sorry you lose the Semifinal";
    result.semifinal_list = false;
    SetWayOn(result, TournamentStage::Semifinal);
    if (end.against_computer) {
        // The computer's win is reported too ("1"), as in the league and the final: the next stage
        // waits for this match's result.
        if (end.won) result.error_lines.pop_back(); // no "Is Winner" line here
        result.exit = !end.won;
    } else {
        // This replaces the exit set by the league's table: a winner hides the element, a loser
        // leaves it as it stands.
        result.exit = end.won ? std::optional<bool>(false) : std::nullopt;
    }
    return result;
}

StageResult FinalResult(const ChaseEnd& end, bool chaser) {
    StageResult result = LeagueResult(end, chaser);
    result.semifinal_list = false;
    result.exit = true;
    SetWayOn(result, TournamentStage::Final);
    if (end.against_computer) {
        // The league's lines are dropped as a whole, so a loss still logs one line here where the
        // league logs none.
        result.error_lines = {};
        if (end.won) result.error_lines.emplace_back(end.sixth_ball ? kChasedOnLastBall : kChasedEarlyLine);
        result.error_lines.emplace_back("Updated the Winner of Final match");
        result.message = end.won ? "WellDone you are the winner of this tournament" : "Badluck you lose final match";
        return result;
    }
    if (chaser) {
        result.message = end.chased ? "Welldone You Won Final Match" : "BadLuck you lose the tournament";
    } else if (end.chased) {
        result.message = "Sorry you lose the tournament";
    } else {
        // Only the last line changes; the verdict and the two id lines stay the league's. There is
        // a last line to replace because LeagueResult writes four of them when the score was not
        // chased.
        result.error_lines.back() = "Calling API of update final match" + StaticString::user_ID + "Update Semifinalist";
        result.message = "Welldone you won this tournament";
    }
    return result;
}
} // namespace

// League and None leave the switch by break and share the league's result. With no default label,
// a compiler can warn when a new stage is not handled.
StageResult ResultOfStage(TournamentStage stage, const ChaseEnd& end, bool chaser) {
    switch (stage) {
    case TournamentStage::Semifinal:
        return SemifinalResult(end, chaser);
    case TournamentStage::Final:
        return FinalResult(end, chaser);
    case TournamentStage::League:
    case TournamentStage::None:
        break;
    }
    return LeagueResult(end, chaser);
}

// For the final this is the first batter's text. ResultOfStage words a chaser's win and a win over
// the computer differently, so the two functions agree there for one side only.
std::string WinMessageOf(TournamentStage stage) {
    switch (stage) {
    case TournamentStage::Semifinal:
        return "Congratulation you are in final";
    case TournamentStage::Final:
        return "Welldone you won this tournament";
    case TournamentStage::League:
    case TournamentStage::None:
        break;
    }
    return "Congratulation you won the Match you ar qualify for Semifinals";
}

} // namespace wickspin::game
