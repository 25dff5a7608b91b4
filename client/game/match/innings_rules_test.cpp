// The rules of an innings and of the change to the chase, without a scene.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/game/match/innings_rules.h"

namespace wickspin::game {
namespace {

// The ball of a sector of the wheel (0 to 11).
const BallOutcome& Sector(int index) { return kBallOutcomes.at(static_cast<std::size_t>(index)); }

// Scores every sector from the same start, 10 runs for 1 wicket off 3 balls. Starting from
// non-zero counters matters: a counter that was overwritten instead of added to, or changed when
// it should stay, gives a wrong total here but could pass from zero.
TEST(InningsRules, every_sector_adds_its_runs_or_wicket_and_only_legal_balls_count) {
    struct Case {
        int sector;
        InningsScore after; // from 10 runs for 1 wicket off 3 balls
    };
    const std::vector<Case> cases{
        {0, {11, 1, 4}},                                                                       // leg-bye
        {1, {16, 1, 4}},                                                                       // six
        {2, {12, 1, 4}},  {3, {11, 1, 4}}, {4, {11, 1, 3}},                                    // wide: a run, no ball
        {5, {11, 1, 3}},                                                                       // no-ball: a run, no ball
        {6, {16, 1, 4}},  {7, {14, 1, 4}}, {8, {13, 1, 4}}, {9, {11, 1, 4}}, {10, {10, 1, 4}}, // dot ball
        {11, {10, 2, 4}},                                                                      // catch: a wicket, no runs
    };
    // Ties the table to the wheel: a sector added to kBallOutcomes without a case here stops the
    // test. The size does not catch an index listed twice, so each sector needs exactly one row.
    ASSERT_EQ(cases.size(), kBallOutcomes.size());
    for (const auto& c : cases) {
        SCOPED_TRACE("sector " + std::to_string(c.sector));
        EXPECT_EQ(ScoreAfterBall({10, 1, 3}, Sector(c.sector)), c.after);
    }
}

// Bowls each sequence through ScoreAfterBall and notes the position of the ball that brings the
// legal count to six, then compares that position and the final score.
TEST(InningsRules, only_six_legal_balls_end_an_innings) {
    // These are indexes into kBallOutcomes, so they have to follow any change in the order of that
    // table.
    constexpr int kWide = 4, kNoBall = 5, kSix = 1, kCatch = 11, kDot = 10;
    struct Case {
        const char* name;
        std::vector<int> sectors;
        int complete_after; // balls bowled when the innings is complete, 0: not complete
        InningsScore score;
    };
    // In the second case nine balls contain two wides and a no-ball, which leaves 9 - 3 = 6 legal
    // balls and 3 runs. In the last, five sixes and a wide make 31 runs, but the legal count stops
    // at 5.
    const std::vector<Case> cases{
        {"six dots", {kDot, kDot, kDot, kDot, kDot, kDot}, 6, {0, 0, 6}},
        {"wides and no-balls are bowled again", {kWide, kDot, kNoBall, kDot, kDot, kWide, kDot, kDot, kDot}, 9, {3, 0, 6}},
        {"six wickets do not end it before the sixth ball", {kCatch, kCatch, kCatch, kCatch, kCatch, kCatch}, 6, {0, 6, 6}},
        {"five balls and a wide are not an innings", {kSix, kSix, kSix, kSix, kSix, kWide}, 0, {31, 0, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InningsScore score;
        int complete_after = 0;
        for (std::size_t i = 0; i < c.sectors.size(); ++i) {
            // InningsComplete tests for equality with six, so a seventh legal ball would make it
            // false again. This check fails as soon as a sequence goes on after the completing
            // ball.
            EXPECT_EQ(complete_after, 0) << "a ball after the innings was complete";
            score = ScoreAfterBall(score, Sector(c.sectors[i]));
            // Counts from one, so that 0 stays free to mean that the innings was not completed.
            if (InningsComplete(score.legal_balls)) complete_after = static_cast<int>(i) + 1;
        }
        EXPECT_EQ(complete_after, c.complete_after);
        EXPECT_EQ(score, c.score);
    }
}

// Asks both predicates about the same flags. They cannot both be true for one ball, since
// FirstInningsEndsNow needs first_over to be false and ChaseUnderWay needs it to be true.
TEST(InningsRules, the_first_innings_ends_on_its_sixth_ball_and_the_chase_follows) {
    struct Case {
        const char* name;
        bool against_computer;
        // Written in the table in the order first_started, first_over, chase_started.
        InningsFlags flags;
        int balls;
        bool ends_now;
        bool chase_under_way;
    };
    // The flags {true, false, true} at six balls appear for both kinds of match: between two
    // players they do not end the innings, against the computer they do, because chase_started is
    // ignored there.
    const std::vector<Case> cases{
        {"countdown", false, {false, false, false}, 6, false, false},
        {"first innings, fifth ball", false, {true, false, false}, 5, false, false},
        {"first innings, sixth ball", false, {true, false, false}, 6, true, false},
        {"a chase already started is not a first innings", false, {true, false, true}, 6, false, false},
        {"chase, sixth ball", false, {true, true, true}, 6, false, true},
        {"chase, first ball", false, {true, true, true}, 1, false, true},
        {"computer countdown", true, {false, false, false}, 6, false, false},
        {"computer innings before its first spin", true, {true, false, false}, 6, true, false},
        {"computer innings: its spins mark the chase started", true, {true, false, true}, 6, true, false},
        {"computer innings, fifth ball", true, {true, false, true}, 5, false, false},
        {"chase of the computer's runs", true, {true, true, true}, 6, false, true},
        {"computer innings over, no spin asked for yet", true, {true, true, false}, 3, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstInningsEndsNow(c.against_computer, c.flags, c.balls), c.ends_now);
        EXPECT_EQ(ChaseUnderWay(c.flags), c.chase_under_way);
    }
}

// Compares whole strings, so the double space before "to win" and the trailing spaces are part of
// what is checked.
TEST(InningsRules, the_change_of_innings_tells_what_the_chase_needs) {
    struct Case {
        bool against_computer;
        int target;
        int wickets;
        const char* needed;
        const char* first_innings;
        const char* target_line;
    };
    const std::vector<Case> cases{
        // Between two players the target line shows the first innings' runs ...
        {false, 12, 1, "you need 13 runs  to win ", "You Score is 12 run ", "Target : 12/1"},
        {false, 0, 0, "you need 1 runs  to win ", "You Score is 0 run ", "Target : 0/0"},
        // ... against the computer the runs the player needs.
        {true, 16, 2, "you need 17 runs  to win ", "You Score is 16 run ", "Target : 17/2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target_line);
        EXPECT_EQ(RunsNeededLine(c.target), c.needed);
        EXPECT_EQ(FirstInningsLine(c.target), c.first_innings);
        EXPECT_EQ(TargetLine(c.against_computer, c.target, c.wickets), c.target_line);
    }
    // With a target of 20, 20 runs are not enough and RunsToWin gives 21, the smallest score that
    // passes. The pair keeps the number shown to the chaser in step with the test that decides the
    // match.
    EXPECT_FALSE(TargetPassed(20, 20)) << "a tie does not pass the target";
    EXPECT_TRUE(TargetPassed(RunsToWin(20), 20));
}

} // namespace
} // namespace wickspin::game
