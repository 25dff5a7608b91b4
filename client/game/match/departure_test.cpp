// The opponent leaving a match in its scene, with the room service inside the process.
#include <optional>

#include <gtest/gtest.h>

#include "client/game/match/fortune_wheel_manager.h"
#include "client/game/match/ui_manager.h"
#include "client/game/platform/services.h"
#include "testsupport/client/match_fixture.h"

namespace wickspin::game::testing {
namespace {

using namespace sector;

constexpr const char* kDepartureMessage = "Congratulation you won the Match you ar qualify for Semifinals";
constexpr const char* kSceneWinText = "You won the match!";

// A ball the room drew before the departure is scored first, for the side this device began the
// match on (the chaser's leaving makes the other the master client); only a match that ball leaves
// open is won by the departure. The first innings makes 6; the chase has 4 when the case begins.
TEST(Departure, a_ball_drawn_before_the_departure_is_scored_first) {
    struct Case {
        const char* name;
        bool chaser_leaves;
        std::optional<int> turning; // the ball still turning when the opponent leaves
        Verdict stays;
        const char* win_text; // what the win panel says, when the one who stays wins
    };
    const std::vector<Case> cases{
        {"the chaser leaves while its winning ball turns", true, Six, Verdict::Lost, nullptr},
        {"the first batter leaves while the chaser's winning ball turns", false, Six, Verdict::Won, kSceneWinText},
        {"the chaser leaves while a ball that decides nothing turns", true, Dot, Verdict::Won, kDepartureMessage},
        {"the first batter leaves between balls", false, std::nullopt, Verdict::Won, kDepartureMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MatchFixture match(2);
        match.PassCountdown();
        match.BowlAll(match.first_batter(), {Six, Dot, Dot, Dot, Dot, Dot});
        match.Bowl(match.master(), Four);
        Device& leaver = c.chaser_leaves ? match.master() : match.first_batter();
        Device& stays = c.chaser_leaves ? match.first_batter() : match.master();
        if (c.turning) {
            match.master().Run([&] { Network().Rpc("RotatingWheen", RpcTarget::All, {*c.turning}); });
            match.Advance(2); // both wheels halfway
        }
        leaver.Run([] { Network().LeaveRoom(false); });
        stays.Tick(0.2);
        ASSERT_EQ(stays.Run([] { return Network().PlayerList().size(); }), 1U) << "the departure has arrived";
        if (c.turning) {
            EXPECT_EQ(stays.Run(ShownVerdict), Verdict::Undecided) << "not before the turning ball is scored";
        }
        stays.Tick(3);
        EXPECT_EQ(stays.Run(ShownVerdict), c.stays);
        stays.Run([&] {
            if (c.win_text) {
                EXPECT_EQ(UIManager::_instance->PanelText(UIManager::kWinPanel)->text, c.win_text);
            }
            EXPECT_TRUE(FortuneWheelManager::_instance->matchDecided());
            EXPECT_FALSE(UIManager::_instance->_playbutton->gameObject().activeSelf()) << "no spin after the result";
        });
    }
}

} // namespace
} // namespace wickspin::game::testing
