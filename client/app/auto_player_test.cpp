// The headless player at the end of a match between two devices of a local room, whose clocks are
// advanced apart as two processes' clocks run.
#include <gtest/gtest.h>

#include "client/app/auto_player.h"
#include "client/game/match/game_scene.h"
#include "client/game/platform/services.h"
#include "testsupport/client/match_fixture.h"

namespace wickspin::app {
namespace {

using game::testing::Device;
using game::testing::MatchFixture;
namespace sector = game::testing::sector;

// One headless player per device, made and asked on the device's thread.
struct Seat {
    Device& device;
    std::unique_ptr<AutoPlayer> player;
    explicit Seat(Device& on, std::vector<std::string> controls = {}) : device(on) {
        player = device.Run([&] { return std::make_unique<AutoPlayer>(device.engine(), std::move(controls)); });
    }
    ~Seat() {
        device.Run([&] { player.reset(); });
    }
    void Play(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += Device::kFrame) {
            device.Tick(Device::kFrame);
            device.Run([&] { player->Act(); });
        }
    }
    bool Finished() {
        return device.Run([&] { return player->Finished(); });
    }
    std::string Verdict() {
        return device.Run([&] { return player->Verdict().value_or("none"); });
    }
};

TEST(AutoPlayerAtTheEnd, stays_until_the_other_device_has_landed_the_last_ball_or_has_left) {
    MatchFixture match(2);
    match.PassCountdown();
    Device& batter = match.first_batter();
    Device& chaser = match.master();
    match.BowlAll(batter, std::vector<int>(6, sector::Dot));
    match.BowlAll(chaser, std::vector<int>(5, sector::Dot));
    Seat chasing(chaser);
    Seat batting(batter);

    // The last ball reaches both; the chaser's device lands it first.
    chaser.Run([] { game::Network().Rpc("RotatingWheen", game::RpcTarget::All, {sector::Dot}); });
    chasing.Play(4.25);
    ASSERT_EQ(chasing.Verdict(), "loss") << "a tie goes to the side that batted first";
    chasing.Play(1);
    EXPECT_FALSE(chasing.Finished()) << "the other device is still turning the same ball";

    batting.Play(4.25);
    ASSERT_EQ(batting.Verdict(), "win");
    EXPECT_FALSE(batting.Finished());
    batting.Play(AutoPlayer::kStayAfterVerdict);
    EXPECT_TRUE(batting.Finished()) << "a moment after the verdict the player goes";

    // The batter leaves, as its process does on ending: the chaser may go at once, its verdict kept.
    batter.Run([] { game::Network().LeaveRoom(false); });
    batting.Play(Device::kFrame);
    chasing.Play(Device::kFrame);
    EXPECT_TRUE(chasing.Finished());
    EXPECT_EQ(chasing.Verdict(), "loss");
}

TEST(AutoPlayerAtTheEnd, alone_against_the_computer_it_is_finished_with_the_verdict) {
    auto match = MatchFixture::AgainstComputer();
    Device& solo = match->master();
    Seat seat(solo, {game::kSpinButtonName});
    for (int frame = 0; frame < 20 * 300 && seat.Verdict() == "none"; ++frame) seat.Play(Device::kFrame);
    ASSERT_NE(seat.Verdict(), "none");
    EXPECT_TRUE(seat.Finished());
}

} // namespace
} // namespace wickspin::app
