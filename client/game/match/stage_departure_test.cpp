// The opponent leaving a tournament match in each stage, with the room service inside the process.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/game/match/fortune_wheel_manager.h"
#include "client/game/match/ui_manager.h"
#include "client/game/platform/services.h"
#include "testsupport/client/match_fixture.h"
#include "testsupport/client/stage_fixture.h"

namespace wickspin::game::testing {
namespace {

using namespace sector;

struct Stage {
    const char* name;
    TournamentStage stage;
    const char* win_message;
    Report (*report)(const std::string& winner);
    bool to_semifinal;
    bool to_final;
};
const std::vector<Stage> kStages{
    {"league", TournamentStage::League, "Congratulation you won the Match you ar qualify for Semifinals", LeagueReport, true,
     false},
    {"semifinal", TournamentStage::Semifinal, "Congratulation you are in final", SemifinalReport, false, true},
    {"final", TournamentStage::Final, "Welldone you won this tournament", FinalReport, false, false},
};

// Two players in `stage`, the first innings (6 runs) bowled and the chase at 4 runs.
struct StageMatch {
    MatchFixture match{2, GameMode::TournamentMode};
    ScriptedWebClient chaser_web;
    ScriptedWebClient batter_web;

    explicit StageMatch(TournamentStage stage) {
        match.master().Run([&] { EnterStage(stage, "u-chaser", "u-batter", chaser_web); });
        match.first_batter().Run([&] { EnterStage(stage, "u-batter", "u-chaser", batter_web); });
        match.PassCountdown();
        match.BowlAll(match.first_batter(), {Six, Dot, Dot, Dot, Dot, Dot});
        match.Bowl(match.master(), Four);
    }
    Device& device(bool chaser) { return chaser ? match.master() : match.first_batter(); }
    ScriptedWebClient& web(bool chaser) { return chaser ? chaser_web : batter_web; }
};

// The opponent leaves a match still open: the one who stays wins it, is reported the winner of
// that stage's match from its own device, goes on as a winner does and leaves the room.
TEST(StageDeparture, the_player_who_stays_in_an_open_match_wins_and_reports_it_in_every_stage) {
    for (const auto& stage : kStages) {
        for (const bool chaser_stays : {true, false}) {
            SCOPED_TRACE(std::string(stage.name) + (chaser_stays ? ", the chaser stays" : ", the first batter stays"));
            StageMatch m(stage.stage);
            auto& stays = m.device(chaser_stays);
            m.device(!chaser_stays).Run([] { Network().LeaveRoom(true); });
            stays.Tick(0.2);
            stays.Run([&] {
                EXPECT_EQ(ShownVerdict(), Verdict::Won);
                auto& ui = *UIManager::_instance;
                EXPECT_EQ(ui.PanelText(UIManager::kWinPanel)->text, stage.win_message);
                EXPECT_FALSE(ui.PopupElement(UIManager::kExitElement).activeSelf());
                EXPECT_EQ(ui.PopupElement(UIManager::kSemifinalWay).activeSelf(), stage.to_semifinal);
                EXPECT_EQ(ui.PopupElement(UIManager::kFinalWay).activeSelf(), stage.to_final);
                const auto reports = WinnerReports(m.web(chaser_stays));
                ASSERT_EQ(reports.size(), 1U);
                const auto expected = stage.report(chaser_stays ? "u-chaser" : "u-batter");
                EXPECT_EQ(reports[0].file, expected.file);
                EXPECT_EQ(reports[0].fields, expected.fields);
                EXPECT_TRUE(StageOver(stage.stage));
                EXPECT_TRUE(FortuneWheelManager::_instance->matchDecided());
                EXPECT_FALSE(Network().InRoom()) << "a decided tournament match leaves its room";
            });
        }
    }
}

// The opponent decided on the ball still turning here and left at once: that ball decides this
// device's match too, as the stage's table says, and the departure adds nothing.
TEST(StageDeparture, a_departure_while_the_deciding_ball_turns_changes_nothing) {
    for (const auto& stage : kStages) {
        for (const bool chaser_leaves : {true, false}) {
            SCOPED_TRACE(std::string(stage.name) + (chaser_leaves ? ", the chaser leaves" : ", the first batter leaves"));
            StageMatch m(stage.stage);
            auto& stays = m.device(!chaser_leaves);
            // The chaser's six passes the 6 runs of the first innings: the chaser wins.
            m.match.master().Run([] { Network().Rpc("RotatingWheen", RpcTarget::All, {Six}); });
            m.match.Advance(2);
            m.device(chaser_leaves).Run([] { Network().LeaveRoom(true); });
            stays.Tick(0.2);
            ASSERT_EQ(stays.Run([] { return Network().PlayerList().size(); }), 1U) << "the departure has arrived";
            EXPECT_EQ(stays.Run(ShownVerdict), Verdict::Undecided) << "not before the turning ball is scored";
            stays.Tick(3);
            stays.Run([&] {
                EXPECT_EQ(ShownVerdict(), chaser_leaves ? Verdict::Lost : Verdict::Won);
                const auto reports = WinnerReports(m.web(!chaser_leaves));
                if (chaser_leaves) {
                    // The first batter reports the chaser who beat it, and only that.
                    ASSERT_EQ(reports.size(), 1U);
                    EXPECT_EQ(reports[0].fields, stage.report("u-chaser").fields);
                } else {
                    EXPECT_TRUE(reports.empty()) << "the chaser reports nothing, not even a win by the departure";
                }
                EXPECT_TRUE(StageOver(stage.stage));
                EXPECT_FALSE(Network().InRoom());
            });
        }
    }
}

} // namespace
} // namespace wickspin::game::testing
