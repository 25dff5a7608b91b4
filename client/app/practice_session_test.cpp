// A practice match inside the client, played through to its verdict on a virtual clock.
#include <gtest/gtest.h>

#include "client/app/auto_player.h"
#include "client/app/practice_session.h"
#include "client/engine/engine.h"
#include "client/game/match/game_scene.h"

namespace wickspin::app {
namespace {

TEST(PracticeSession, a_whole_match_logs_no_failure) {
    engine::Engine engine;
    engine.log().set_console(false);
    PracticeSession session(engine, "Solo", 7);
    AutoPlayer player(engine, {game::kSpinButtonName});
    for (int frame = 0; frame < 60 * 600 && !player.Verdict(); ++frame) {
        engine.Tick(1.0 / 60);
        player.Act();
    }
    ASSERT_TRUE(player.Verdict().has_value()) << "the match ends";
    std::vector<std::string> errors;
    for (const auto& line : engine.log().lines()) {
        if (line.level == engine::Log::Level::Error) errors.push_back(line.text);
    }
    // The match states its computer opponent at the error level; nothing else may be there.
    EXPECT_EQ(errors, std::vector<std::string>{"opponent is  AI"});
}

} // namespace
} // namespace wickspin::app
