/*
 * Plays the countdown and the first innings on simulated devices and checks what the screens show
 * around the change to the chase. Read takes a snapshot of the displayed lines and a few
 * controller values from one device, and the assertions compare such snapshots. Between two
 * players the fixture bowls chosen sectors after the countdown has passed; against the computer
 * the sectors are queued in the device's random source and advancing the clock makes the computer
 * spin.
 */
#include <gtest/gtest.h>

#include "client/game/match/fortune_wheel_manager.h"
#include "client/game/match/score_manager.h"
#include "client/game/match/static_string.h"
#include "client/game/match/ui_manager.h"
#include "testsupport/client/match_fixture.h"

namespace wickspin::game::testing {
namespace {

using namespace sector;

// Read fills this by position, so the order of the fields must match its initialiser. The first
// four are all strings, and swapping two of them would still compile.
struct Lines {
    std::string status, target, score, countdown;
    bool spin_shown = false;
    bool first_innings = false;
    std::size_t markers = 0;
};

// Reads inside Run because the two devices of a match have their own singletons. The texts are
// copied, so advancing the match later does not alter a snapshot already taken. The wheel and UI
// instances must exist.
Lines Read(Device& device) {
    return device.Run([] {
        auto& wheel = *FortuneWheelManager::_instance;
        auto& ui = *UIManager::_instance;
        return Lines{wheel.awaretext->text,
                     wheel.targetscoretext->text,
                     ui.ScoreTextForMyPlayer->text,
                     wheel.coundownDisplay->text,
                     ui._playbutton->gameObject().activeSelf(),
                     wheel.IsFirstbattingStart,
                     wheel.InstantiateObjectlist.size()};
    });
}

TEST(Countdown, shows_three_two_one_go_a_second_apart_and_the_innings_begins_at_four_seconds) {
    MatchFixture match(2);
    const std::vector<std::string> expected{"Match Start in 3 Seconds", "Match Start in 2 Seconds", "Match Start in 1 Seconds",
                                            "Go!"};
    // Each text is read at the start of its second and again 0.95 s later. The two advances make
    // one second, so after four texts the clock stands at 4 s, where the innings must have begun.
    for (std::size_t second = 0; second < expected.size(); ++second) {
        EXPECT_EQ(Read(match.master()).countdown, expected[second]) << second << " s";
        match.Advance(0.95);
        EXPECT_EQ(Read(match.master()).countdown, expected[second]) << "still, just before " << second + 1 << " s";
        match.Advance(0.05);
    }
    EXPECT_TRUE(Read(match.master()).first_innings);
    EXPECT_TRUE(match.master().Run(
        [] { return engine::Engine::Current().log().Contains("opponent is  LocalPlayer", engine::Log::Level::Error); }));
}

TEST(Innings, two_players_the_other_device_bats_first_and_the_master_chases_its_runs) {
    MatchFixture match(2);
    match.PassCountdown();
    const auto master = Read(match.master());
    const auto batter = Read(match.first_batter());
    EXPECT_FALSE(master.spin_shown);
    EXPECT_EQ(master.status, "Your opponent player bat First");
    EXPECT_TRUE(batter.spin_shown);
    EXPECT_EQ(batter.status, "You have to bat first!...");
    EXPECT_EQ(match.master().Run([] { return FortuneWheelManager::_instance->myname; }), "Master");
    EXPECT_EQ(match.first_batter().Run([] { return FortuneWheelManager::_instance->opponame; }), "Master");

    // 12 runs for 1 wicket in six legal balls.
    match.BowlAll(match.first_batter(), {Six, Six, Catch, Dot, Dot});
    EXPECT_EQ(Read(match.master()).markers, 5U);
    // Two sixes and a catch have made 12 for 1, and this is the sixth legal ball. It hands the
    // spin button to the master and clears the score line and the markers on both devices.
    match.Bowl(match.first_batter(), Dot);
    const auto chaser = Read(match.master());
    const auto setter = Read(match.first_batter());
    EXPECT_EQ(chaser.target, "Target : 12/1");
    EXPECT_EQ(setter.target, "Target : 12/1");
    EXPECT_EQ(chaser.status, "you need 13 runs  to win ");
    EXPECT_EQ(setter.status, "You Score is 12 run ");
    EXPECT_TRUE(chaser.spin_shown);
    EXPECT_FALSE(setter.spin_shown);
    for (const auto* lines : {&chaser, &setter}) {
        EXPECT_EQ(lines->score, "Score :0/0");
        EXPECT_EQ(lines->markers, 0U);
    }
    EXPECT_EQ(match.master().Run([] { return StaticString::OpponentScore; }), 12);
}

TEST(Innings, the_computer_bats_six_legal_balls_wides_and_no_balls_included_and_sets_the_target) {
    auto match = MatchFixture::AgainstComputer();
    auto& device = match->master();
    // The first eight entries hold six legal balls and make 1 + 4 + 1 + 1 + 2 + 0 + 6 + 3 = 18
    // runs. The ninth must stay in the queue, which shows that no further spin was drawn.
    device.Run([&] { device.random().next = {Wide, Four, NoBall, One, Two, Dot, Six, Three, Six}; });
    match->Advance(9.9);
    EXPECT_FALSE(device.Run([] { return FortuneWheelManager::_instance->_isStarted; })) << "first request 10 s after the start";
    const auto waiting = Read(device);
    EXPECT_EQ(waiting.status, "Your opponent player bat First");
    EXPECT_FALSE(waiting.spin_shown);
    match->Advance(0.2);
    EXPECT_TRUE(device.Run([] { return FortuneWheelManager::_instance->_isStarted; }));
    // The eighth spin starts at about 52 s and lasts just over 4 s. The clock now reaches 56.6 s,
    // past its end but before a ninth spin could fall due at 58 s.
    match->Advance(6 * 7 + 4.5); // seven more spins, six seconds apart
    const auto after = Read(device);
    EXPECT_EQ(device.Run([] { return StaticString::OpponentScore; }), 18) << "the last ball's runs count";
    EXPECT_EQ(after.status, "you need 19 runs  to win ");
    EXPECT_EQ(after.target, "Target : 19/0");
    EXPECT_TRUE(after.spin_shown);
    EXPECT_EQ(after.score, "Score :0/0");
    match->Advance(30);
    EXPECT_EQ(device.Run([&] { return device.random().next.size(); }), 1U) << "the computer stops after its innings";
    EXPECT_TRUE(device.Run([] { return FortuneWheelManager::_instance->isAIBatOver; }));
}

} // namespace
} // namespace wickspin::game::testing
