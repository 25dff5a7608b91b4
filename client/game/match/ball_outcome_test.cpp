/*
 * Bowls every sector of the wheel in a full match scene and checks that the wheel, the popup, the
 * score and the ball marker agree. The expected rows are written out by hand and not taken from
 * kBallOutcomes, so a wrong entry there shows up as a failure.
 */
#include <gtest/gtest.h>

#include "client/game/match/fortune_wheel_manager.h"
#include "client/game/match/score_manager.h"
#include "client/game/match/ui_manager.h"
#include "client/game/online/login_manager.h"
#include "testsupport/client/match_fixture.h"

namespace wickspin::game::testing {
namespace {

struct Expected {
    int sector;
    // Whole degrees left after the full turns are taken off; the last sector, at 360, therefore
    // rests at 0.
    float resting;
    const char* popup;
    int runs;
    int wickets;
    // Legal balls only: 0 for the wide and the no-ball, which still add a run.
    int balls;
    const char* marker;
};

// Every sector scored on a real match scene: no stage condition holds in a tournament with no stage
// started, so the balls are scored and nothing else happens.
TEST(BallOutcomes, every_sector_scores_its_row_of_the_table) {
    const std::vector<Expected> table{
        {0, -30, "Leg-Bye", 1, 0, 1, "Bye"}, {1, -60, "6-Runs", 6, 0, 1, "6"},      {2, -90, "2-Runs", 2, 0, 1, "2"},
        {3, -120, "1-Runs", 1, 0, 1, "1"},   {4, -150, "Wide-Ball", 1, 0, 0, "WD"}, {5, -180, "No-ball", 1, 0, 0, "NB"},
        {6, -210, "6-Runs", 6, 0, 1, "6"},   {7, -240, "4-Runs", 4, 0, 1, "4"},     {8, -270, "3-Runs", 3, 0, 1, "3"},
        {9, -300, "1-Runs", 1, 0, 1, "1"},   {10, -330, "0-Run", 0, 0, 1, "."},     {11, 0, "Catch Out", 0, 1, 1, "W"},
    };
    for (const auto& row : table) {
        // A new match for each row, so that score, wickets, balls and the marker list start from
        // nothing and the expected values are those of a single ball.
        auto match = MatchFixture::AgainstComputer(GameMode::TournamentMode);
        auto& device = match->master();
        match->Bowl(device, row.sector);
        device.Run([&] {
            auto& wheel = *FortuneWheelManager::_instance;
            auto& ui = *UIManager::_instance;
            // Five whole turns (1800 degrees) plus the sector's angle, negative for clockwise.
            // Sector 0 ends at -1830, which rests at -30; sector 11 ends at -2160, which rests at
            // 0.
            EXPECT_FLOAT_EQ(wheel._finalAngle, -(30.0F * static_cast<float>(row.sector + 1) + 1800)) << row.sector;
            EXPECT_FLOAT_EQ(wheel._startAngle, row.resting) << row.sector;
            EXPECT_FLOAT_EQ(ui._circle->transform().rotation_z, wheel._finalAngle) << row.sector;
            EXPECT_EQ(ui.Popuptext->text, row.popup) << row.sector;
            EXPECT_TRUE(ui.Popuptext->gameObject().activeSelf());
            EXPECT_EQ(ScoreManager::score, row.runs) << row.sector;
            EXPECT_EQ(ScoreManager::wickets, row.wickets) << row.sector;
            EXPECT_EQ(ScoreManager::balls, row.balls) << row.sector;
            EXPECT_EQ(ui.ScoreTextForMyPlayer->text, "Score :" + std::to_string(row.runs) + "/" + std::to_string(row.wickets));
            // An ASSERT, because the lines below index the first marker and must not run on an
            // empty list.
            ASSERT_EQ(wheel.InstantiateObjectlist.size(), 1U);
            EXPECT_EQ(wheel.InstantiateObjectlist[0]->GetChild(1).GetComponent<engine::Text>()->text, row.marker);
            EXPECT_EQ(wheel.InstantiateObjectlist[0]->parent(), ui.Parentobject.get());
            EXPECT_EQ(LoginManager::_instance->RandomValue, row.sector);
            EXPECT_FALSE(ui.winlosspop->activeSelf());
        });
    }
}

} // namespace
} // namespace wickspin::game::testing
