// The headless frame of a turning wheel (the engine's frame, the labels looked at, the bot's look)
// takes nothing from the heap once the spin is under way. The counting operator new is linked into
// this program alone.
#include <sstream>

#include <gtest/gtest.h>

#include "client/app/auto_player.h"
#include "client/app/practice_session.h"
#include "client/frontend/headless/headless_driver.h"
#include "client/game/match/fortune_wheel_manager.h"
#include "client/game/match/game_scene.h"
#include "testsupport/client/counting_allocator.h"

namespace wickspin::app {
namespace {

TEST(SpinFrame, a_turning_wheel_s_frames_allocate_nothing) {
    engine::Engine engine;
    engine.log().set_console(false);
    PracticeSession session(engine, "Solo", 7);
    std::ostringstream out;
    frontend::HeadlessDriver driver(engine, out, {1.0 / 60, 0, 3600, false});
    AutoPlayer player(engine, {game::kSpinButtonName});
    auto frame = [&] {
        driver.Step();
        player.Act();
    };
    auto spinning = [] {
        const auto* wheel = game::FortuneWheelManager::_instance.get();
        return wheel && wheel->_isStarted;
    };
    // Each of the first three spins, from its tenth frame to a second before it lands.
    for (int spin = 0; spin < 3; ++spin) {
        for (int i = 0; !spinning() && i < 60 * 60; ++i) frame();
        ASSERT_TRUE(spinning()) << "spin " << spin;
        for (int i = 0; i < 10; ++i) frame();
        const auto before = testsupport::heap_allocations.load();
        for (int i = 0; i < 170; ++i) frame();
        EXPECT_EQ(testsupport::heap_allocations.load() - before, 0U) << "spin " << spin;
        ASSERT_TRUE(spinning());
        const auto landing = testsupport::heap_allocations.load();
        while (spinning()) frame();
        EXPECT_GT(testsupport::heap_allocations.load() - landing, 0U) << "the landing scores the ball: the count works";
    }
}

} // namespace
} // namespace wickspin::app
