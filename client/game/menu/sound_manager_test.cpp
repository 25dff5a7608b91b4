#include "client/game/menu/sound_manager.h"

#include <gtest/gtest.h>

#include "client/game/match/match_fixture.h"
#include "client/game/match/ui_manager.h"

namespace wickspin::game::testing {
namespace {

struct SoundFixture : ::testing::Test {
    std::unique_ptr<MatchFixture> match = MatchFixture::AgainstComputer(GameMode::TournamentMode);
    Device& device = match->master();

    // Starts the popup sound with `text` showing, changes the text to `later` during the wait, and
    // returns what was played.
    std::vector<engine::SilentAudio::Played> PlayFor(const std::string& text, const std::string& later, bool music_first = false) {
        device.Run([&] {
            auto& engine = engine::Engine::Current();
            engine.silent_audio().played.clear();
            if (music_first) SoundManager::instance->playbackgroundMusic();
            UIManager::_instance->Popuptext->text = text;
            SoundManager::instance->StartCoroutine(SoundManager::instance->_PopuplaySound(0.5F));
            engine.Tick(0.25);
            UIManager::_instance->Popuptext->text = later;
        });
        device.Tick(0.3);
        return device.Run([] { return engine::Engine::Current().silent_audio().played; });
    }
};

TEST_F(SoundFixture, each_popup_text_plays_its_clip_after_the_wait) {
    const std::vector<std::pair<std::string, std::string>> table{
        {"1-Runs", "runs1"}, {"2-Runs", "runs2"}, {"3-Runs", "runs3"},  {"4-Runs", "runs4"},
        {"6-Runs", "runs6"}, {"No-ball", "noball"}, {"Wide-Ball", "wide"}, {"Leg-Bye", "legbye"},
    };
    for (const auto& [text, clip] : table) {
        const auto played = PlayFor(text, text);
        ASSERT_EQ(played.size(), 1U) << text;
        EXPECT_EQ(played[0].clip, clip);
        EXPECT_FALSE(played[0].loop);
    }
}

TEST_F(SoundFixture, texts_outside_the_table_play_nothing) {
    for (const std::string text : {"0-Run", "Catch Out", "", "4-runs"}) EXPECT_TRUE(PlayFor(text, text).empty()) << text;
}

TEST_F(SoundFixture, the_text_is_read_after_the_wait) {
    const auto played = PlayFor("0-Run", "6-Runs");
    ASSERT_EQ(played.size(), 1U);
    EXPECT_EQ(played[0].clip, "runs6");
}

TEST_F(SoundFixture, after_the_music_a_popup_sound_takes_its_place_and_loops) {
    const auto played = PlayFor("4-Runs", "4-Runs", true);
    ASSERT_EQ(played.size(), 2U);
    EXPECT_EQ(played[0].clip, "music");
    EXPECT_TRUE(played[0].loop);
    EXPECT_EQ(played[1].clip, "runs4");
    EXPECT_TRUE(played[1].loop);
    EXPECT_EQ(played[1].source, played[0].source) << "one audio source for both";
}

TEST_F(SoundFixture, a_scored_ball_plays_its_sound) {
    device.Run([] { engine::Engine::Current().silent_audio().played.clear(); });
    match->Bowl(device, 7);
    const auto played = device.Run([] { return engine::Engine::Current().silent_audio().played; });
    ASSERT_EQ(played.size(), 1U);
    EXPECT_EQ(played[0].clip, "runs4");
}

} // namespace
} // namespace wickspin::game::testing
