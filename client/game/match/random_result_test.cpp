/*
 * Plays whole matches ball by ball and checks the verdict, the logged reason and the state left
 * behind. The first innings sets a target, the chase is bowled with the verdict still open, and
 * its last ball must decide the match. Two-player matches are bowled through the fixture and read
 * on both devices; computer matches queue sectors in the random source and advance the clock past
 * each spin. One tournament match without a stage shows balls being scored while no verdict
 * follows.
 */
#include <gtest/gtest.h>

#include "client/game/match/fortune_wheel_manager.h"
#include "client/game/match/score_manager.h"
#include "client/game/match/static_string.h"
#include "client/game/match/ui_manager.h"
#include "client/game/online/login_manager.h"
#include "testsupport/client/match_fixture.h"

namespace wickspin::game::testing {
namespace {

using namespace sector;

// Returns the verdict the device shows and, once there is one, also checks that _gotonextLevel is
// inactive, so each test that reaches a result covers that too.
Verdict VerdictOf(Device& device) {
    return device.Run([] {
        const Verdict verdict = ShownVerdict();
        if (verdict != Verdict::Undecided) {
            EXPECT_FALSE(UIManager::_instance->_gotonextLevel->gameObject().activeSelf());
        }
        return verdict;
    });
}

bool Logged(Device& device, const std::string& line) {
    return device.Run([&] { return engine::Engine::Current().log().Contains(line, engine::Log::Level::Error); });
}

// The master bats second, so the chase is the master's and master is the verdict expected on that
// device; the batter must show the opposite one.
struct Case {
    const char* name;
    std::vector<int> first_innings;
    std::vector<int> chase;
    Verdict master;
    const char* master_line;
    const char* batter_line;
    std::size_t balls_before_the_last = 0; // the match is still open after all but the last chase ball
};

TEST(RandomMatch, both_devices_reach_opposite_verdicts_on_the_same_ball) {
    // The target in the first three cases is 6 + 6 + 4 + 4 = 20. The early chase stands at 18
    // after three balls and passes with 21 on the fourth; the second case goes from 18 to 21 on
    // the sixth; the tie stays at 20. On the wide, 3 + 3 only equals the target of 6 and the extra
    // run makes 7, although no legal ball is added.
    const std::vector<Case> cases{
        {"early chase",
         {Six, Six, Four, Four, Dot, Dot},
         {Six, Six, Six, Three},
         Verdict::Won,
         "You Chase the Score before you complete 6 balls",
         "Score Chased So loss"},
        {"chase on the last ball",
         {Six, Six, Four, Four, Dot, Dot},
         {Six, Six, Four, Two, Dot, Three},
         Verdict::Won,
         "You Chase the Score On Last ball so You Win",
         "your score chased so you loss"},
        {"tie goes to the first batter",
         {Six, Six, Four, Four, Dot, Dot},
         {Six, Six, Four, Four, Dot, Dot},
         Verdict::Lost,
         "You Not chase the Score so you lost this match",
         "You Secure your target So you won"},
        {"chase passes the target on a wide",
         {Six, Dot, Dot, Dot, Dot, Dot},
         {Three, Three, Wide},
         Verdict::Won,
         "You Chase the Score before you complete 6 balls",
         "Score Chased So loss"},
        {"a first innings of nothing needs one run",
         {Dot, Dot, Dot, Dot, Dot, Catch},
         {LegBye},
         Verdict::Won,
         "You Chase the Score before you complete 6 balls",
         "Score Chased So loss"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MatchFixture match(2);
        match.PassCountdown();
        match.BowlAll(match.first_batter(), c.first_innings);
        // All but the deciding ball. The chase must not be empty; with a single ball, as in the
        // last case, this list is empty and the verdict is checked before the chase begins.
        std::vector<int> before(c.chase.begin(), c.chase.end() - 1);
        match.BowlAll(match.master(), before);
        EXPECT_EQ(VerdictOf(match.master()), Verdict::Undecided);
        EXPECT_EQ(VerdictOf(match.first_batter()), Verdict::Undecided);
        match.Bowl(match.master(), c.chase.back());
        const Verdict other = c.master == Verdict::Won ? Verdict::Lost : Verdict::Won;
        EXPECT_EQ(VerdictOf(match.master()), c.master);
        EXPECT_EQ(VerdictOf(match.first_batter()), other);
        EXPECT_TRUE(Logged(match.master(), c.master_line));
        EXPECT_TRUE(Logged(match.first_batter(), c.batter_line));
        // The result also ends the innings on both devices: counters back to 0, markers gone and
        // the spin button hidden.
        for (auto& device : match.devices()) {
            device->Run([] {
                EXPECT_EQ(ScoreManager::score, 0);
                EXPECT_EQ(ScoreManager::balls, 0);
                EXPECT_TRUE(FortuneWheelManager::_instance->InstantiateObjectlist.empty());
                EXPECT_FALSE(UIManager::_instance->_playbutton->gameObject().activeSelf()) << "no spin after the result";
            });
        }
    }
}

TEST(RandomMatch, against_the_computer_its_total_must_be_passed_and_equalling_it_loses) {
    struct ComputerCase {
        std::vector<int> chase;
        Verdict verdict;
    };
    // The computer makes 15: 6, 6, 3 and three dots.
    for (const auto& c :
         {ComputerCase{{Six, Six, Three, Dot, Dot, Dot}, Verdict::Lost}, ComputerCase{{Six, Six, Four}, Verdict::Won},
          ComputerCase{{Six, Six, Three, Dot, Dot, One}, Verdict::Won}}) {
        auto match = MatchFixture::AgainstComputer();
        auto& device = match->master();
        device.Run([&] { device.random().next = {Six, Six, Three, Dot, Dot, Dot}; });
        // The first spin comes at 10 s, five more follow six seconds apart, and the last, started
        // at 40 s, needs just over 4 s to finish.
        match->Advance(10 + 6 * 5 + 4.5);
        ASSERT_EQ(device.Run([] { return StaticString::OpponentScore; }), 15);
        for (const int ball : c.chase) {
            EXPECT_EQ(VerdictOf(device), Verdict::Undecided);
            // Queues the sector before the click, so that the player's spin lands on the planned
            // ball.
            device.Run([&] { device.random().next = {ball}; });
            device.Run([] { FortuneWheelManager::_instance->Btnplayclick(); });
            match->Advance(4.25);
        }
        EXPECT_EQ(VerdictOf(device), c.verdict);
        EXPECT_TRUE(device.Run(
            [] { return engine::Engine::Current().log().Contains("Opponent Score is 15", engine::Log::Level::Info); }));
    }
}

TEST(RandomMatch, a_spin_after_the_result_starts_nothing) {
    auto match = MatchFixture::AgainstComputer();
    auto& device = match->master();
    // Six dots leave a target of 0, and the seventh entry is for the player's own spin, whose six
    // wins at once.
    device.Run([&] { device.random().next = {Dot, Dot, Dot, Dot, Dot, Dot, Six}; });
    match->Advance(10 + 6 * 5 + 4.5);
    device.Run([] { FortuneWheelManager::_instance->Btnplayclick(); });
    match->Advance(4.25);
    ASSERT_EQ(VerdictOf(device), Verdict::Won);
    // With the match decided, this ball must neither turn the wheel nor add its four runs.
    match->Bowl(device, Four);
    device.Run([] {
        EXPECT_FALSE(FortuneWheelManager::_instance->_isStarted);
        EXPECT_EQ(ScoreManager::score, 0);
    });
}

TEST(ResultDispatch, a_tournament_ball_with_no_stage_started_is_scored_and_decides_nothing) {
    MatchFixture match(2, GameMode::TournamentMode);
    match.PassCountdown();
    // Six sixes would normally end the innings. Here the 36 runs and 6 balls stay in the counters
    // and no target line is written.
    match.BowlAll(match.first_batter(), {Six, Six, Six, Six, Six, Six});
    for (auto& device : match.devices()) {
        EXPECT_EQ(VerdictOf(*device), Verdict::Undecided);
        device->Run([] {
            EXPECT_EQ(ScoreManager::balls, 6) << "no innings change either";
            EXPECT_EQ(ScoreManager::score, 36);
            EXPECT_EQ(FortuneWheelManager::_instance->targetscoretext->text, "");
        });
    }
}

} // namespace
} // namespace wickspin::game::testing
