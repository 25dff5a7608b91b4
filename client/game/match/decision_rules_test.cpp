// Who wins, what each side says and reports, and what a departure decides, without a scene.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/game/match/decision_rules.h"

namespace wickspin::game {
namespace {

// Checks the three possible results: ended on the sixth legal ball, ended early, and still open.
// Several positions appear twice, once from each side, where only won may differ. At 20-20 after
// six balls, for example, the chaser gets won = false and the first batter won = true.
TEST(DecisionRules, the_chase_ends_on_its_sixth_ball_or_as_soon_as_it_passes_the_target) {
    struct Case {
        const char* name;
        ChaseState chase;
        // Empty when the match goes on. Otherwise the whole struct is compared, so one wrong flag
        // is enough to fail the row.
        std::optional<ChaseEnd> end;
    };
    // {against_computer, chaser, runs, target, legal balls} -> {against_computer, sixth, chased, won}
    const std::vector<Case> cases{
        {"early chase, chaser", {false, true, 21, 20, 4}, ChaseEnd{false, false, true, true}},
        {"early chase, first batter", {false, false, 21, 20, 4}, ChaseEnd{false, false, true, false}},
        {"passed on a wide: the ball does not count", {false, true, 21, 20, 3}, ChaseEnd{false, false, true, true}},
        {"passed on the fifth ball", {false, false, 25, 20, 5}, ChaseEnd{false, false, true, false}},
        {"level is not passed", {false, true, 20, 20, 5}, std::nullopt},
        {"behind with balls left", {false, true, 3, 20, 2}, std::nullopt},
        {"tie on the sixth ball: the first batter wins", {false, true, 20, 20, 6}, ChaseEnd{false, true, false, false}},
        {"tie seen by the first batter", {false, false, 20, 20, 6}, ChaseEnd{false, true, false, true}},
        {"passed on the sixth ball", {false, true, 24, 20, 6}, ChaseEnd{false, true, true, true}},
        {"short on the sixth ball", {false, false, 2, 20, 6}, ChaseEnd{false, true, false, true}},
        {"target of nothing: one run wins", {false, true, 1, 0, 1}, ChaseEnd{false, false, true, true}},
        {"no ball past the sixth decides", {false, true, 30, 20, 7}, std::nullopt},
        // Against the computer the player chases, whichever side of the room it is.
        {"computer 15, the player makes 15", {true, false, 15, 15, 6}, ChaseEnd{true, true, false, false}},
        {"computer 15, the player makes 16", {true, false, 16, 15, 6}, ChaseEnd{true, true, true, true}},
        {"computer 15, passed early", {true, false, 16, 15, 2}, ChaseEnd{true, false, true, true}},
        {"computer 15, behind", {true, true, 9, 15, 4}, std::nullopt},
    };
    for (const auto& c : cases) {
        // Adds the row's name to a failure message; the line number alone would be the same for
        // every row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChaseEndAfterBall(c.chase), c.end);
    }
}

// Feeds one finished chase to both functions. In each pair of rows for a two-player match, the
// chaser's row expects no report and the first batter's row expects one, which is what keeps a
// result from being reported twice.
TEST(DecisionRules, each_side_tells_its_own_verdict_and_only_one_device_reports) {
    // Both ids differ from kComputerPlayerId, so a mix-up between the three possible winners
    // cannot pass unnoticed.
    const std::string me = "17", opponent = "42";
    struct Case {
        const char* name;
        ChaseEnd end;
        // Given separately because the functions take it beside the ChaseEnd. The rows against the
        // computer use both values, since that branch returns before it looks at the side.
        bool chaser;
        std::optional<std::string_view> line;
        std::optional<std::string> winner;
    };
    const std::vector<Case> cases{
        {"chased on the last ball: chaser",
         {false, true, true, true},
         true,
         "You Chase the Score On Last ball so You Win",
         std::nullopt},
        {"chased on the last ball: first batter", {false, true, true, false}, false, "your score chased so you loss", opponent},
        {"not chased: chaser", {false, true, false, false}, true, "You Not chase the Score so you lost this match", std::nullopt},
        {"not chased: first batter", {false, true, false, true}, false, "You Secure your target So you won", me},
        {"chased early: chaser", {false, false, true, true}, true, kChasedEarlyLine, std::nullopt},
        {"chased early: first batter", {false, false, true, false}, false, "Score Chased So loss", opponent},
        {"computer beaten early", {true, false, true, true}, false, kChasedEarlyLine, me},
        {"computer beaten on the last ball", {true, true, true, true}, true, std::nullopt, me},
        {"computer not beaten", {true, true, false, false}, false, std::nullopt, std::string(kComputerPlayerId)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VerdictLine(c.end, c.chaser), c.line);
        // When the first batter's device has lost, it reports the opponent: chased on the last
        // ball gives "42", not chased gives "17".
        EXPECT_EQ(ReportedWinner(c.end, c.chaser, me, opponent), c.winner);
    }
}

// The league leads to the semifinal and the semifinal to the final. A random match and the final
// both expect the empty way on.
TEST(DecisionRules, a_stage_winner_goes_on_to_the_next_stage) {
    struct Case {
        TournamentStage stage;
        WayOn way;
    };
    const std::vector<Case> cases{
        {TournamentStage::None, {false, false}},
        {TournamentStage::League, {true, false}},
        {TournamentStage::Semifinal, {false, true}},
        {TournamentStage::Final, {false, false}},
    };
    // The stage is printed as a number because a scoped enum has no stream output of its own.
    for (const auto& c : cases) EXPECT_EQ(WayOnForWinner(c.stage), c.way) << static_cast<int>(c.stage);
}

// Covers a departure from an undecided match in each kind of stage, with the league played from
// both the master's and the other device's side. The random match expects only the empty way on:
// no log line, no winner, and the room is kept.
TEST(DecisionRules, the_player_who_stays_wins_a_match_not_yet_decided) {
    const std::string me = "17", opponent = "42";
    struct Case {
        const char* name;
        TournamentStage stage;
        bool master;
        std::optional<std::string> line;
        bool reported; // me, as the winner
        WayOn way;
        // One flag is enough for two fields, since VerdictOnDeparture sets stage_over and
        // leaves_room together.
        bool in_tournament; // the stage is over and the room is left
    };
    const std::vector<Case> cases{
        {"random match", TournamentStage::None, true, std::nullopt, false, {}, false},
        {"league, the master client stays", TournamentStage::League, true, "Opponent Player id 42win", true, {true, false}, true},
        {"league, the other device stays", TournamentStage::League, false, "User Player id 17win", true, {true, false}, true},
        {"semifinal", TournamentStage::Semifinal, false, "User Player id 17win", true, {false, true}, true},
        {"final", TournamentStage::Final, true, "Opponent Player id 42win", true, {false, false}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto verdict = VerdictOnDeparture(false, c.stage, c.master, me, opponent);
        // An ASSERT, because the checks below read through the optional, which is undefined when
        // it is empty.
        ASSERT_TRUE(verdict.has_value());
        EXPECT_EQ(verdict->log_line, c.line);
        // The optional type is spelled out because a plain string and std::nullopt have no common
        // type for the conditional.
        EXPECT_EQ(verdict->winner, c.reported ? std::optional<std::string>(me) : std::nullopt);
        EXPECT_EQ(verdict->way_on, c.way);
        EXPECT_EQ(verdict->stage_over, c.in_tournament);
        EXPECT_EQ(verdict->leaves_room, c.in_tournament);
    }
    // With decided set, the function returns before it looks at the stage, so a random match and a
    // tournament match must both give nothing.
    for (const auto stage : {TournamentStage::None, TournamentStage::League, TournamentStage::Final}) {
        EXPECT_FALSE(VerdictOnDeparture(true, stage, false, me, opponent)) << "a decided match stays as it was decided";
    }
}

} // namespace
} // namespace wickspin::game
