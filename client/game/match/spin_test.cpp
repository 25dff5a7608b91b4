/*
 * Checks how a received sector becomes a timed, eased spin and then a scored ball. Receive calls
 * RotatingWheen on the device directly, as if the sector had just arrived, Tick moves that
 * device's time on, and OnWheel inspects the result. Calls and checks go through device.Run
 * because the singletons and the score belong to the device.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "client/game/match/fortune_wheel_manager.h"
#include "client/game/match/score_manager.h"
#include "client/game/match/ui_manager.h"
#include "client/game/online/login_manager.h"
#include "testsupport/client/match_fixture.h"

namespace wickspin::game::testing {
namespace {

// A scene where nothing decides the match, so spins can be examined alone.
struct SpinFixture : ::testing::Test {
    std::unique_ptr<MatchFixture> match = MatchFixture::AgainstComputer(GameMode::TournamentMode);
    // Bound to an object owned by match, so it must be declared after it.
    Device& device = match->master();

    void Receive(int sector) {
        device.Run([sector] { LoginManager::_instance->RotatingWheen(sector); });
    }
    // Hands the check both singletons and passes on whatever it returns.
    template <class F> auto OnWheel(F&& check) {
        return device.Run([&] { return check(*FortuneWheelManager::_instance, *UIManager::_instance); });
    }
};

TEST_F(SpinFixture, a_spin_ends_only_after_strictly_more_than_four_seconds) {
    Receive(7);
    device.Tick(4.0, 0.5); // eight frames of exactly half a second: 4.0 s, not more
    OnWheel([](FortuneWheelManager& wheel, UIManager& ui) {
        EXPECT_TRUE(wheel._isStarted);
        EXPECT_FLOAT_EQ(wheel._currentLerpRotationTime, 4.0F);
        EXPECT_FALSE(ui._playbutton->interactable);
        EXPECT_EQ(ui._playbutton->tint.a, 180);
        EXPECT_EQ(ScoreManager::score, 0);
    });
    // The ninth frame brings the time to 4.5 s, past the limit, yet the stored time is held at 4.0
    // so the wheel stops on its target.
    device.Tick(0.5, 0.5);
    OnWheel([](FortuneWheelManager& wheel, UIManager& ui) {
        EXPECT_FALSE(wheel._isStarted);
        EXPECT_FLOAT_EQ(wheel._currentLerpRotationTime, 4.0F);
        // -2040 is five whole turns, -1800, and then -240, the resting angle of sector 7.
        EXPECT_FLOAT_EQ(ui._circle->transform().rotation_z, -2040.0F) << "exactly the target in the last frame";
        EXPECT_EQ(ScoreManager::score, 4);
    });
    device.Tick(0.05);
    OnWheel([](FortuneWheelManager&, UIManager& ui) {
        EXPECT_TRUE(ui._playbutton->interactable) << "usable again from the next frame";
        EXPECT_EQ(ui._playbutton->tint.a, 255);
    });
}

TEST_F(SpinFixture, the_spin_is_eased_from_the_resting_angle_towards_the_target) {
    Receive(10);
    device.Tick(4.25);
    Receive(0); // the second spin starts from -330, not from 0
    // Two of four seconds give s = 0.5, and the ease gives 0.125 * (10 - 6) = 0.5, so the wheel
    // has covered 750 of its 1500 degrees.
    device.Tick(2.0, 0.5);
    OnWheel([](FortuneWheelManager& wheel, UIManager& ui) {
        EXPECT_FLOAT_EQ(wheel._startAngle, -330.0F);
        EXPECT_FLOAT_EQ(wheel._finalAngle, -1830.0F);
        // Half way in time is half way in angle for the symmetric ease.
        EXPECT_NEAR(ui._circle->transform().rotation_z, -330.0F - 750.0F, 1e-2);
    });
    device.Tick(0.5, 0.5);
    OnWheel([](FortuneWheelManager&, UIManager& ui) {
        // 2.5 of 4 seconds is 0.625. The ease gives about 0.725, so the wheel stands near -1417.
        const float s = 0.625F;
        const float eased = s * s * s * (10 + s * (6 * s - 15));
        EXPECT_NEAR(ui._circle->transform().rotation_z, -330.0F - 1500.0F * eased, 1e-2);
    });
    device.Tick(2.0, 0.5);
    // After 4.5 s the spin is over, and -1830 without its five whole turns leaves -30 as the next
    // start.
    OnWheel([](FortuneWheelManager& wheel, UIManager&) { EXPECT_FLOAT_EQ(wheel._startAngle, -30.0F); });
}

TEST_F(SpinFixture, a_sector_outside_the_wheel_starts_nothing) {
    // One below the first index, one past the last, and one far outside.
    for (const int sector : {-1, 12, 1000}) {
        Receive(sector);
        device.Tick(0.1);
        OnWheel([sector](FortuneWheelManager& wheel, UIManager&) {
            EXPECT_FALSE(wheel._isStarted) << sector;
            EXPECT_TRUE(wheel._sectorsAngles.empty()) << sector;
        });
    }
}

TEST_F(SpinFixture, with_too_few_coins_the_button_stays_dimmed_and_a_spin_only_clears_the_lines) {
    match->PassCountdown();
    OnWheel([](FortuneWheelManager& wheel, UIManager& ui) {
        // One coin short, the closest amount that must still be refused.
        wheel.CurrentCoinsAmount = wheel.TurnCost - 1;
        // The text and the visible popup are planted so that their clearing can be seen.
        wheel.awaretext->text = "status";
        ui.Popuptext->gameObject().SetActive(true);
    });
    Receive(3);
    // Longer than a whole spin, so one started by mistake would have ended and counted a ball.
    device.Tick(5);
    OnWheel([](FortuneWheelManager& wheel, UIManager& ui) {
        EXPECT_FALSE(wheel._isStarted);
        EXPECT_EQ(wheel.awaretext->text, "");
        EXPECT_FALSE(ui.Popuptext->gameObject().activeSelf());
        EXPECT_FALSE(ui._playbutton->interactable);
        EXPECT_EQ(ui._playbutton->tint.a, 180);
        EXPECT_EQ(ScoreManager::balls, 0);
    });
}

// Spins that arrive while one turns (a stalled network's burst) each land the turning ball at once,
// then start their own: every ball is scored, in the order received, and the wheel turns on from
// where the landed ball came to rest.
TEST_F(SpinFixture, spins_received_during_a_spin_land_the_turning_ball_at_once_and_then_turn) {
    Receive(1);
    device.Tick(2);
    // Arrives two seconds into the six, which is scored at once. The next call lands the four with
    // no time passing between them.
    Receive(7);
    Receive(11);
    OnWheel([](FortuneWheelManager& wheel, UIManager& ui) {
        EXPECT_EQ(ScoreManager::score, 6 + 4) << "the six and the four, landed at once";
        EXPECT_EQ(ScoreManager::balls, 2);
        EXPECT_EQ(wheel.ScoredSectors(), (std::vector<int>{1, 7}));
        EXPECT_TRUE(wheel._isStarted) << "the catch turns";
        EXPECT_FLOAT_EQ(wheel._startAngle, -240.0F) << "from where the four came to rest";
        // The wheel is still drawn at -2040 until the next frame; that is the same position as the
        // new start of -240.
        EXPECT_FLOAT_EQ(ui._circle->transform().rotation_z, -2040.0F);
        EXPECT_FLOAT_EQ(wheel._currentLerpRotationTime, 0.0F);
    });
    device.Tick(4.3);
    OnWheel([](FortuneWheelManager& wheel, UIManager&) {
        EXPECT_EQ(wheel.ScoredSectors(), (std::vector<int>{1, 7, 11}));
        EXPECT_EQ(ScoreManager::wickets, 1);
        EXPECT_EQ(ScoreManager::balls, 3);
    });
}

TEST_F(SpinFixture, the_spin_request_goes_through_the_room_and_starts_on_receipt) {
    // Request and check share one Run with no tick between, so the room has had no chance to
    // answer.
    device.Run([] {
        LoginManager::_instance->RotatingBoard();
        EXPECT_FALSE(FortuneWheelManager::_instance->_isStarted) << "not before the call comes back";
    });
    device.Tick(0.05);
    OnWheel([](FortuneWheelManager& wheel, UIManager&) { EXPECT_TRUE(wheel._isStarted); });
}

} // namespace
} // namespace wickspin::game::testing
