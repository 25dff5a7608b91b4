// The decision of tournament matches in each stage, on two devices (or one against the computer)
// with the room service inside the process: what each device writes to the log, reports, shows and
// sets, and that it leaves the room.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/engine/draw_list.h"
#include "client/engine/engine.h"
#include "client/game/match/fortune_wheel_manager.h"
#include "client/game/match/score_manager.h"
#include "client/game/match/static_string.h"
#include "client/game/match/ui_manager.h"
#include "client/game/platform/services.h"
#include "client/game/tournament/stage_way_on.h"
#include "testsupport/client/match_fixture.h"
#include "testsupport/client/stage_fixture.h"

namespace wickspin::game::testing {
namespace {

using namespace sector;

// What one device does when the match is decided.
struct Expect {
    // Compared whole and in order with DecisionLines(), so a missing, extra or swapped line fails;
    // an empty list means that none may be written.
    std::vector<std::string> lines;
    // None means that this device must send no winner report at all, not that the report goes
    // unchecked.
    std::optional<Report> report;
    Verdict verdict;
    const char* message;
    bool semifinal_list = false;
    Ways ways;
};

// A match between two players: the first innings makes 6; the master client chases.
struct TwoPlayerCase {
    const char* name;
    TournamentStage stage;
    // Must not be empty: the last entry is the deciding ball, and no entry before it may settle
    // the match, since the test checks for an undecided match in between.
    std::vector<int> chase;
    Expect chaser;
    Expect first_batter;
};

// Against the computer, which makes 15 (6, 6, 3 and three dots).
struct ComputerCase {
    const char* name;
    TournamentStage stage;
    std::vector<int> chase;
    Expect player;
};

// Six runs in all, so a chase wins from 7 and a score of 6 still loses.
const std::vector<int> kFirstInnings{Six, Dot, Dot, Dot, Dot, Dot};
// The runs stop at 15 after three balls, yet all six are played; the player needs 16.
const std::vector<int> kComputerInnings{Six, Six, Three, Dot, Dot, Dot};
// Five runs after five balls, one short of level, then three more make 8 against 6.
const std::vector<int> kChasedOnTheSixthBall{One, One, One, One, One, Three};
const std::vector<int> kChaseFails{Dot, Dot, Dot, Dot, Dot, Dot};
// Six singles only draw level with the 6, which counts as a win for the side that batted first.
const std::vector<int> kChaseTies{One, One, One, One, One, One};
// The first ball only draws level at 6, so the match goes on; the second makes 10 and ends it with
// four balls unused.
const std::vector<int> kChasedEarly{Six, Four};
// Level at 15 after three balls and still level after five, so the single on the sixth decides
// with 16.
const std::vector<int> kComputerBeatenOnTheSixthBall{Six, Six, Three, Dot, Dot, One};
const std::vector<int> kComputerTied{Six, Six, Three, Dot, Dot, Dot};
// The score runs 6, 12, 16 and passes 15 on the third ball.
const std::vector<int> kComputerBeatenEarly{Six, Six, Four};

// The panel's text is compared in full, so these must match the game's wording letter for letter.
// The final's texts differ by ending and stand in its cases.
constexpr const char* kLeagueWin = "Congratulation you won the Match you ar qualify for Semifinals";
constexpr const char* kLeagueLoss = "Sorry you lose the match and you are eleminated this tournaments";
constexpr const char* kSemifinalWin = "Congratulation you are in final";
constexpr const char* kSemifinalLoss = "Sorry you lose the Semifinal";

const std::string kChaserWonOnTheSixthBall = "You Chase the Score On Last ball so You Win";
const std::string kChaserLost = "You Not chase the Score so you lost this match";
const std::string kChasedBeforeSix = "You Chase the Score before you complete 6 balls";
const std::string kChasedAfterSix = "You Chase the Score After complete 6 balls";
// The ids are joined to the text without a space. 2 is the tournament's id, the same one
// CheckDecided expects in the request for the semifinal list.
const std::vector<std::string> kBatterLostOnTheSixthBall{
    "Tournament iD is2", "StaticString.OpponentPlayerIDu-chaser",
    "Calling API of update League match winner if you loose match opponent is Winner id isu-chaser"};
const std::vector<std::string> kBatterLostEarly{
    "Score Chased So loss", "Winner id isu-chaser", "StaticString.OpponentPlayerIDu-chaser",
    "Calling API of update League match winner  you are not secure your score  opponent ID is winner"};
// The first three lines are the same in each stage; the caller gives the last, which tells what is
// being updated.
std::vector<std::string> BatterWon(const std::string& report_line) {
    return {"You Secure your target So you won", "Winner id isu-batter", "StaticString.OpponentPlayerIDu-batter", report_line};
}
// Also expected in the semifinal, whose report goes out under the league's wording.
const auto kLeagueBatterWon =
    BatterWon("Calling API of update League match winner  you win match  with your IDu-batterUpdate Semifinalist");
const auto kFinalBatterWon = BatterWon("Calling API of update final matchu-batterUpdate Semifinalist");

// The fields are the exit element, the way to the semifinal and the way to the final, in that
// order. A winner who goes on sees the one way and no exit.
const Ways kToSemifinal{false, true, false};
const Ways kToFinal{false, false, true};
// Also what the winner of the final gets: no stage follows, so the exit is all that shows.
const Ways kOut{true, false, false};
const Ways kOutOfTheSemifinal{std::nullopt, false, false}; // the exit element is left as it was

// Three stages with four endings each. The first batter alone reports in every case, whoever won,
// so one match gives one report; only the winner of a league match asks for the semifinal list.
std::vector<TwoPlayerCase> TwoPlayerCases() {
    using S = TournamentStage;
    // The stage picks the report and the argument is the winner's id, so the first batter sends
    // u-batter after a win and u-chaser after a loss.
    const auto league = [](const char* winner) { return LeagueReport(winner); };
    const auto semifinal = [](const char* winner) { return SemifinalReport(winner); };
    const auto final_report = [](const char* winner) { return FinalReport(winner); };
    return {
        // The league.
        {"league, sixth ball, chased",
         S::League,
         kChasedOnTheSixthBall,
         {{kChaserWonOnTheSixthBall}, std::nullopt, Verdict::Won, kLeagueWin, true, kToSemifinal},
         {kBatterLostOnTheSixthBall, league("u-chaser"), Verdict::Lost, kLeagueLoss, false, kOut}},
        {"league, sixth ball, chase failed",
         S::League,
         kChaseFails,
         {{kChaserLost}, std::nullopt, Verdict::Lost, kLeagueLoss, false, kOut},
         {kLeagueBatterWon, league("u-batter"), Verdict::Won, kLeagueWin, true, kToSemifinal}},
        {"league, sixth ball, tied",
         S::League,
         kChaseTies,
         {{kChaserLost}, std::nullopt, Verdict::Lost, kLeagueLoss, false, kOut},
         {kLeagueBatterWon, league("u-batter"), Verdict::Won, kLeagueWin, true, kToSemifinal}},
        {"league, early chase",
         S::League,
         kChasedEarly,
         {{kChasedBeforeSix}, std::nullopt, Verdict::Won, kLeagueWin, true, kToSemifinal},
         {kBatterLostEarly, league("u-chaser"), Verdict::Lost, kLeagueLoss, false, kOut}},
        // The semifinal: the league's lines and reporter, its own endpoint, texts and ways on.
        {"semifinal, sixth ball, chased",
         S::Semifinal,
         kChasedOnTheSixthBall,
         {{kChaserWonOnTheSixthBall}, std::nullopt, Verdict::Won, kSemifinalWin, false, kToFinal},
         {kBatterLostOnTheSixthBall, semifinal("u-chaser"), Verdict::Lost, kSemifinalLoss, false, kOutOfTheSemifinal}},
        {"semifinal, sixth ball, chase failed",
         S::Semifinal,
         kChaseFails,
         {{kChaserLost}, std::nullopt, Verdict::Lost, kSemifinalLoss, false, kOutOfTheSemifinal},
         {kLeagueBatterWon, semifinal("u-batter"), Verdict::Won, kSemifinalWin, false, kToFinal}},
        {"semifinal, sixth ball, tied",
         S::Semifinal,
         kChaseTies,
         {{kChaserLost}, std::nullopt, Verdict::Lost, kSemifinalLoss, false, kOutOfTheSemifinal},
         {kLeagueBatterWon, semifinal("u-batter"), Verdict::Won, kSemifinalWin, false, kToFinal}},
        {"semifinal, early chase",
         S::Semifinal,
         kChasedEarly,
         {{kChasedBeforeSix}, std::nullopt, Verdict::Won, kSemifinalWin, false, kToFinal},
         {kBatterLostEarly, semifinal("u-chaser"), Verdict::Lost, kSemifinalLoss, false, kOutOfTheSemifinal}},
        // The final: every result shows the exit only.
        {"final, sixth ball, chased",
         S::Final,
         kChasedOnTheSixthBall,
         {{kChaserWonOnTheSixthBall}, std::nullopt, Verdict::Won, "Welldone You Won Final Match", false, kOut},
         {kBatterLostOnTheSixthBall, final_report("u-chaser"), Verdict::Lost, "Sorry you lose the tournament", false, kOut}},
        {"final, sixth ball, chase failed",
         S::Final,
         kChaseFails,
         {{kChaserLost}, std::nullopt, Verdict::Lost, "BadLuck you lose the tournament", false, kOut},
         {kFinalBatterWon, final_report("u-batter"), Verdict::Won, "Welldone you won this tournament", false, kOut}},
        {"final, sixth ball, tied",
         S::Final,
         kChaseTies,
         {{kChaserLost}, std::nullopt, Verdict::Lost, "BadLuck you lose the tournament", false, kOut},
         {kFinalBatterWon, final_report("u-batter"), Verdict::Won, "Welldone you won this tournament", false, kOut}},
        {"final, early chase",
         S::Final,
         kChasedEarly,
         {{kChasedBeforeSix}, std::nullopt, Verdict::Won, "Welldone You Won Final Match", false, kOut},
         {kBatterLostEarly, final_report("u-chaser"), Verdict::Lost, "Sorry you lose the tournament", false, kOut}},
    };
}

// The same three stages and four endings with one device, which therefore reports in every case,
// with 1 as the winner's id when the computer wins. The list of semifinal players is never asked
// for, and a lost semifinal shows the exit instead of leaving it alone.
std::vector<ComputerCase> ComputerCases() {
    using S = TournamentStage;
    const std::string is_winner = "StaticString.user_IDu-soloIs Winner";
    const std::string final_reported = "Updated the Winner of Final match";
    return {
        {"league, sixth ball, won",
         S::League,
         kComputerBeatenOnTheSixthBall,
         {{kChasedAfterSix, is_winner}, LeagueReport("u-solo"), Verdict::Won, kLeagueWin, false, kToSemifinal}},
        {"league, sixth ball, lost", S::League, kChaseFails, {{}, LeagueReport("1"), Verdict::Lost, kLeagueLoss, false, kOut}},
        {"league, tied", S::League, kComputerTied, {{}, LeagueReport("1"), Verdict::Lost, kLeagueLoss, false, kOut}},
        {"league, early chase",
         S::League,
         kComputerBeatenEarly,
         {{kChasedBeforeSix, is_winner}, LeagueReport("u-solo"), Verdict::Won, kLeagueWin, false, kToSemifinal}},
        {"semifinal, sixth ball, won",
         S::Semifinal,
         kComputerBeatenOnTheSixthBall,
         {{kChasedAfterSix}, SemifinalReport("u-solo"), Verdict::Won, kSemifinalWin, false, kToFinal}},
        // The computer's semifinal win is reported, so that the final can be played.
        {"semifinal, sixth ball, lost",
         S::Semifinal,
         kChaseFails,
         {{}, SemifinalReport("1"), Verdict::Lost, kSemifinalLoss, false, kOut}},
        {"semifinal, tied", S::Semifinal, kComputerTied, {{}, SemifinalReport("1"), Verdict::Lost, kSemifinalLoss, false, kOut}},
        {"semifinal, early chase",
         S::Semifinal,
         kComputerBeatenEarly,
         {{kChasedBeforeSix}, SemifinalReport("u-solo"), Verdict::Won, kSemifinalWin, false, kToFinal}},
        {"final, sixth ball, won",
         S::Final,
         kComputerBeatenOnTheSixthBall,
         {{kChasedAfterSix, final_reported},
          FinalReport("u-solo"),
          Verdict::Won,
          "WellDone you are the winner of this tournament",
          false,
          kOut}},
        {"final, sixth ball, lost",
         S::Final,
         kChaseFails,
         {{final_reported}, FinalReport("1"), Verdict::Lost, "Badluck you lose final match", false, kOut}},
        {"final, tied",
         S::Final,
         kComputerTied,
         {{final_reported}, FinalReport("1"), Verdict::Lost, "Badluck you lose final match", false, kOut}},
        {"final, early chase",
         S::Final,
         kComputerBeatenEarly,
         {{kChasedBeforeSix, final_reported},
          FinalReport("u-solo"),
          Verdict::Won,
          "WellDone you are the winner of this tournament",
          false,
          kOut}},
    };
}

// Error lines written since the log was cleared, less those of the dispatch, of the request
// routines and of the request envelope, which other tests cover.
std::vector<std::string> DecisionLines() {
    // Built once and matched against the whole text, while the JSON lines vary in their tail and
    // are matched by their start. A new error line of the request routines has to be added here,
    // or it counts as the decision's and the exact comparison in CheckDecided fails.
    static const std::set<std::string> others{"In Comparision Of League matches",
                                              "In Comparision Of SemiFinal matches",
                                              "ComparingScoreForSemifinalmatch()  function",
                                              "UPDATE WIINNER OF LEAGUE MATCH DECLARED",
                                              "UPdated the Winner of Semifinal match",
                                              "Final MatchWinner updated"};
    std::vector<std::string> lines;
    // Reads the log of the device whose thread runs this, so the function has to be called inside
    // that device's Run. Lines of other levels are dropped.
    for (const auto& line : engine::Engine::Current().log().lines()) {
        if (line.level != engine::Log::Level::Error || others.contains(line.text) || line.text.starts_with("JSON Data : "))
            continue;
        lines.push_back(line.text);
    }
    return lines;
}

// Before the deciding ball: the ways on and the exit stand opposite to what the result must make
// them, so a result that leaves one alone shows up; an exit the result must leave alone stands as
// `exit_left`.
void PresetWays(const Ways& ways, bool exit_left = true) {
    auto& ui = *UIManager::_instance;
    // An expected exit of true is preset to false and the reverse; with none, the element gets
    // exit_left, and CheckDecided must then be given the same value.
    ui.PopupElement(UIManager::kExitElement).SetActive(ways.exit ? !*ways.exit : exit_left);
    ui.PopupElement(UIManager::kSemifinalWay).SetActive(!ways.to_semifinal);
    ui.PopupElement(UIManager::kFinalWay).SetActive(!ways.to_final);
}

// What the device shows and did once the match is decided (on its thread).
void CheckDecided(const Expect& expect, TournamentStage stage, const ScriptedWebClient& web, bool exit_left = true) {
    EXPECT_EQ(DecisionLines(), expect.lines);
    const auto reports = WinnerReports(web);
    if (expect.report) {
        // Stops this function on a wrong count, since reports[0] would not exist when nothing was
        // sent.
        ASSERT_EQ(reports.size(), 1U);
        EXPECT_EQ(reports[0].file, expect.report->file);
        EXPECT_EQ(reports[0].fields, expect.report->fields);
    } else {
        EXPECT_TRUE(reports.empty()) << "reported from the other device only";
    }
    EXPECT_EQ(ShownVerdict(), expect.verdict);
    auto& ui = *UIManager::_instance;
    const auto panel = expect.verdict == Verdict::Won ? UIManager::kWinPanel : UIManager::kLossPanel;
    EXPECT_EQ(ui.PanelText(panel)->text, expect.message);
    const auto lists = web.To("semi_final_player_list_api.php");
    EXPECT_EQ(lists.size(), expect.semifinal_list ? 1U : 0U);
    // The size check above does not stop the function, so the first entry is read only when there
    // is one.
    if (!lists.empty()) {
        EXPECT_EQ(lists[0].form, (WebForm{{"tournament_id", "2"}}));
    }
    EXPECT_EQ(ui.PopupElement(UIManager::kExitElement).activeSelf(), expect.ways.exit.value_or(exit_left));
    EXPECT_EQ(ui.PopupElement(UIManager::kSemifinalWay).activeSelf(), expect.ways.to_semifinal);
    EXPECT_EQ(ui.PopupElement(UIManager::kFinalWay).activeSelf(), expect.ways.to_final);
    EXPECT_TRUE(StageOver(stage));
    // The totals are cleared by the decision: a chase of Six and Four had made 10 runs in two
    // balls, and both counts now read 0.
    EXPECT_EQ(ScoreManager::score, 0);
    EXPECT_EQ(ScoreManager::balls, 0);
    EXPECT_EQ(ScoreManager::wickets, 0);
    EXPECT_TRUE(FortuneWheelManager::_instance->InstantiateObjectlist.empty()) << "the ball markers are gone";
    EXPECT_FALSE(Network().InRoom()) << "the room is left";
}

// Plays each case on two devices: both enter the stage, everything up to the deciding ball is
// bowled, the undecided state is checked and the popup preset, then the last ball is bowled and
// each device is compared with its own expectation. A fresh fixture and fresh web clients keep one
// round out of the next.
TEST(StageResult, between_two_players_each_device_shows_reports_and_leaves_as_its_side_ended) {
    for (const auto& c : TwoPlayerCases()) {
        // An exit element the result leaves alone is tried shown and hidden.
        const bool leaves_exit = !c.chaser.ways.exit || !c.first_batter.ways.exit;
        // Both presets are needed where the exit must be left alone: with one preset, a result
        // that sets the exit to that same value would pass unnoticed. Only the semifinal cases run
        // twice.
        for (const bool exit_left : leaves_exit ? std::vector<bool>{true, false} : std::vector<bool>{true}) {
            SCOPED_TRACE(std::string(c.name) + (exit_left ? "" : ", exit hidden before"));
            MatchFixture match(2, GameMode::TournamentMode);
            ScriptedWebClient chaser_web;
            ScriptedWebClient batter_web;
            // The game record is one per thread, so each device enters the stage on its own
            // thread, with its own id first and the opponent's second.
            match.master().Run([&] { EnterStage(c.stage, "u-chaser", "u-batter", chaser_web); });
            match.first_batter().Run([&] { EnterStage(c.stage, "u-batter", "u-chaser", batter_web); });
            match.PassCountdown();
            match.BowlAll(match.first_batter(), kFirstInnings);
            // Leaves out the last ball: for Six, Four only the Six is bowled here, which is level
            // with 6 and decides nothing.
            match.BowlAll(match.master(), std::vector<int>(c.chase.begin(), c.chase.end() - 1));
            for (auto* device : {&match.master(), &match.first_batter()}) {
                device->Run([&] {
                    EXPECT_EQ(ShownVerdict(), Verdict::Undecided);
                    EXPECT_FALSE(StageOver(c.stage));
                    EXPECT_TRUE(Network().InRoom()) << "no ball before the deciding one leaves the room";
                    PresetWays(device == &match.master() ? c.chaser.ways : c.first_batter.ways, exit_left);
                    // Cleared last, so that the lines read after the decision hold only what came
                    // from the deciding ball on.
                    engine::Engine::Current().log().Clear();
                });
            }
            EXPECT_TRUE(chaser_web.sent.empty() && batter_web.sent.empty()) << "nothing is reported before the decision";
            match.Bowl(match.master(), c.chase.back());
            // Each device is told that the other left on deciding; that changes nothing.
            match.Advance(1);
            match.master().Run([&] { CheckDecided(c.chaser, c.stage, chaser_web, exit_left); });
            match.first_batter().Run([&] { CheckDecided(c.first_batter, c.stage, batter_web, exit_left); });
        }
    }
}

// One device plays the whole match: the computer's innings runs by itself on queued outcomes, then
// the test plays the chase click by click and presets the popup before the last click.
TEST(StageResult, against_the_computer_the_player_reports_and_leaves_either_way) {
    for (const auto& c : ComputerCases()) {
        SCOPED_TRACE(c.name);
        auto match = MatchFixture::AgainstComputer(GameMode::TournamentMode);
        auto& device = match->master();
        ScriptedWebClient web;
        device.Run([&] {
            // The opponent's id is empty, since there is no second player; a win of the computer
            // is reported as 1.
            EnterStage(c.stage, "u-solo", "", web);
            device.random().next.assign(kComputerInnings.begin(), kComputerInnings.end());
        });
        // Comes to 44.5, which must cover everything up to the end of the computer's innings; the
        // next line ends the test if the 15 runs are not in by then.
        match->Advance(10 + 6 * 5 + 4.5);
        ASSERT_EQ(device.Run([] { return StaticString::OpponentScore; }), 15);
        for (std::size_t ball = 0; ball < c.chase.size(); ++ball) {
            const bool deciding = ball + 1 == c.chase.size();
            device.Run([&] {
                EXPECT_EQ(ShownVerdict(), Verdict::Undecided);
                if (deciding) {
                    PresetWays(c.player.ways);
                    engine::Engine::Current().log().Clear();
                }
                // Replaces the queue with the one outcome of this ball, set right before the click
                // that plays it.
                device.random().next = {c.chase[ball]};
                FortuneWheelManager::_instance->Btnplayclick();
            });
            match->Advance(4.25);
        }
        device.Run([&] {
            CheckDecided(c.player, c.stage, web);
            // An Info line, which DecisionLines() leaves out, so it is looked for separately.
            EXPECT_TRUE(engine::Engine::Current().log().Contains("Opponent Score is 15", engine::Log::Level::Info));
        });
    }
}

// Stops right after the first innings, the point where a result worked out too soon would show a
// panel, send a report or leave the room.
TEST(StageResult, the_change_of_innings_sets_the_target_and_neither_shows_a_result_nor_leaves) {
    for (const auto stage : {TournamentStage::League, TournamentStage::Semifinal, TournamentStage::Final}) {
        MatchFixture match(2, GameMode::TournamentMode);
        ScriptedWebClient chaser_web;
        ScriptedWebClient batter_web;
        match.master().Run([&] { EnterStage(stage, "u-chaser", "u-batter", chaser_web); });
        match.first_batter().Run([&] { EnterStage(stage, "u-batter", "u-chaser", batter_web); });
        match.PassCountdown();
        match.BowlAll(match.first_batter(), kFirstInnings);
        for (auto* device : {&match.master(), &match.first_batter()}) {
            device->Run([] {
                // The text gives the 6 runs of the first innings, not the 7 that win.
                EXPECT_EQ(FortuneWheelManager::_instance->targetscoretext->text, "Target : 6/0");
                EXPECT_EQ(ShownVerdict(), Verdict::Undecided);
                EXPECT_TRUE(Network().InRoom());
            });
        }
        EXPECT_TRUE(chaser_web.sent.empty() && batter_web.sent.empty());
    }
}

// Exit and the ways on each show alone under Continue: each stands in the middle of the popup.
TEST(StageResult, the_popups_buttons_stand_in_its_middle) {
    auto match = MatchFixture::AgainstComputer(GameMode::TournamentMode);
    match->master().Run([] {
        auto& engine = engine::Engine::Current();
        auto& panels = UIManager::_instance->winlosspop->GetChild(UIManager::kPanels);
        const float middle = engine::PlacementOf(panels, engine.canvas_size()).center.x;
        for (const char* name : {"LeaveMatch", "Exit", "ToSemifinal", "ToFinal"}) {
            EXPECT_FLOAT_EQ(engine::PlacementOf(*panels.FindChild(name), engine.canvas_size()).center.x, middle) << name;
        }
    });
}

// A league match the player wins against the computer (15 runs), chasing it down in three balls.
void WinLeagueAgainstTheComputer(MatchFixture& match, ScriptedWebClient& web) {
    // Call this from outside Run, as it enters the device's thread and moves the time itself. The
    // match is decided when it returns, and callers check ShownVerdict() before they go on.
    auto& device = match.master();
    device.Run([&] {
        EnterStage(TournamentStage::League, "u-solo", "", web);
        device.random().next.assign(kComputerInnings.begin(), kComputerInnings.end());
    });
    match.Advance(10 + 6 * 5 + 4.5);
    for (const int ball : kComputerBeatenEarly) {
        device.Run([&] {
            device.random().next = {ball};
            FortuneWheelManager::_instance->Btnplayclick();
        });
        match.Advance(4.25);
    }
}

TEST(StageResult, the_popup_shows_both_innings_the_first_batter_first) {
    auto match = MatchFixture::AgainstComputer(GameMode::TournamentMode);
    ScriptedWebClient web;
    WinLeagueAgainstTheComputer(*match, web);
    match->master().Run([&] {
        ASSERT_EQ(ShownVerdict(), Verdict::Won);
        const auto& wheel = *FortuneWheelManager::_instance;
        // The computer batted first, so its 15 stands before the player's 6 + 6 + 4 = 16. The
        // names are read from the scene, so the check does not depend on what they are.
        EXPECT_EQ(UIManager::_instance->inningsText->text,
                  wheel.opponentName->text + " 15/0  \u00B7  " + wheel.myplayername->text + " 16/0");
    });
}

// The popup's ways on lead where the stage panels bind them; unbound, they only say so.
TEST(StageResult, the_ways_on_lead_where_they_are_bound) {
    auto match = MatchFixture::AgainstComputer(GameMode::TournamentMode);
    auto& device = match->master();
    ScriptedWebClient web;
    int to_semifinal = 0;
    int to_final = 0;
    WinLeagueAgainstTheComputer(*match, web);
    device.Run([&] {
        ASSERT_EQ(ShownVerdict(), Verdict::Won);
        auto& panels = UIManager::_instance->winlosspop->GetChild(UIManager::kPanels);
        auto press = [&](const char* name) { return panels.FindChild(name)->GetComponent<engine::Button>()->Press(); };
        // Unbound (the match scene binds them to the stage panels when it builds those).
        BoundStageWaysOn() = {};
        ASSERT_TRUE(press("ToSemifinal"));
        EXPECT_TRUE(engine::Engine::Current().log().Contains("the way on to the semifinal stage leads nowhere yet",
                                                             engine::Log::Level::Info));
        BoundStageWaysOn() = {[&] { ++to_semifinal; }, [&] { ++to_final; }};
        ASSERT_TRUE(press("ToSemifinal"));
        // A league win shows only the way to the semifinal, so the other is switched on by hand
        // before it is pressed.
        UIManager::_instance->PopupElement(UIManager::kFinalWay).SetActive(true);
        ASSERT_TRUE(press("ToFinal"));
        // The functions hold references to this test's counters, so they are taken out before the
        // counters go out of scope.
        BoundStageWaysOn() = {};
    });
    // One, not two: the press made while nothing was bound called no function, and each button
    // called only its own.
    EXPECT_EQ(to_semifinal, 1);
    EXPECT_EQ(to_final, 1);
}

} // namespace
} // namespace wickspin::game::testing
