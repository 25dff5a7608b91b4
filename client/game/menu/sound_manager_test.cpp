/*
 * Tests the sound manager inside a tournament match against the computer, with a recorder standing
 * in for audio output. Some tests start the popup sound by hand through PlayFor, others bowl a
 * ball or press the Music button, and then compare the recorded clips, channels and loop flags.
 * The registered manager is thread-local, so it is reached inside `device.Run`.
 */
#include <gtest/gtest.h>

#include "client/engine/button.h"
#include "client/engine/image.h"
#include "client/game/match/ui_manager.h"
#include "client/game/menu/sound_manager.h"
#include "client/game/platform/palette.h"
#include "testsupport/client/match_fixture.h"
#include "testsupport/client/recording_audio.h"

namespace wickspin::game::testing {
namespace {

struct SoundFixture : ::testing::Test {
    testsupport::RecordingAudio audio; // outlives the match's engines, which play through it
    // Members are built from top to bottom and destroyed in reverse: `device` refers into `match`,
    // so it has to come after it.
    std::unique_ptr<MatchFixture> match = MatchFixture::AgainstComputer(GameMode::TournamentMode);
    Device& device = match->master();

    SoundFixture() {
        // The recorder is attached once the match exists, so sounds from building the match are
        // not in its list.
        device.Run([this] { engine::Engine::Current().set_audio(&audio); });
    }

    // Starts the popup sound with `text` showing, changes the text to `later` during the wait, and
    // returns what was played.
    std::vector<testsupport::RecordingAudio::Played> PlayFor(const std::string& text, const std::string& later,
                                                             bool music_first = false) {
        // The sound waits 0.5 s. The first tick reaches 0.25 s, the text changes, and the second
        // tick brings the total to 0.55 s, so the clip is chosen while `later` is showing.
        // Clearing the list first lets one match serve many calls; with `music_first` the music is
        // entry 0.
        device.Run([&] {
            audio.played.clear();
            if (music_first) SoundManager::instance->playbackgroundMusic();
            UIManager::_instance->Popuptext->text = text;
            SoundManager::instance->StartCoroutine(SoundManager::instance->_PopuplaySound(0.5F));
            engine::Engine::Current().Tick(0.25);
            UIManager::_instance->Popuptext->text = later;
        });
        device.Tick(0.3);
        return device.Run([this] { return audio.played; });
    }
};

TEST_F(SoundFixture, each_popup_text_plays_its_clip_after_the_wait) {
    const std::vector<std::pair<std::string, std::string>> table{
        {"1-Runs", "runs1"}, {"2-Runs", "runs2"},   {"3-Runs", "runs3"},   {"4-Runs", "runs4"},
        {"6-Runs", "runs6"}, {"No-ball", "noball"}, {"Wide-Ball", "wide"}, {"Leg-Bye", "legbye"},
    };
    // The clip names come from the match scene, so this checks the popup table and the scene's
    // clip order together. The size is asserted before entry 0 is read.
    for (const auto& [text, clip] : table) {
        const auto played = PlayFor(text, text);
        ASSERT_EQ(played.size(), 1U) << text;
        EXPECT_EQ(played[0].clip, clip);
        EXPECT_FALSE(played[0].loop);
    }
}

TEST_F(SoundFixture, texts_outside_the_table_play_nothing) {
    // "4-runs" differs from a known text only in case, which shows that the comparison is exact.
    for (const std::string text : {"0-Run", "Catch Out", "", "4-runs"}) EXPECT_TRUE(PlayFor(text, text).empty()) << text;
}

TEST_F(SoundFixture, the_text_is_read_after_the_wait) {
    // "0-Run" has no sound, so a text read before the wait would give an empty list.
    const auto played = PlayFor("0-Run", "6-Runs");
    ASSERT_EQ(played.size(), 1U);
    EXPECT_EQ(played[0].clip, "runs6");
}

TEST_F(SoundFixture, after_the_music_a_popup_sound_plays_once_over_it_and_the_music_keeps_looping) {
    const auto played = PlayFor("4-Runs", "4-Runs", true);
    ASSERT_EQ(played.size(), 2U);
    EXPECT_EQ(played[0].clip, "music");
    EXPECT_TRUE(played[0].loop);
    EXPECT_EQ(played[1].clip, "runs4");
    EXPECT_FALSE(played[1].loop) << "an outcome sound plays once";
    EXPECT_EQ(played[0].channel, engine::AudioChannel::Music);
    EXPECT_EQ(played[1].channel, engine::AudioChannel::Effects) << "the outcome sound does not take the music's place";
    // Asks what is still looping at the end, which the list of started clips alone cannot show.
    EXPECT_EQ(device.Run([this] { return audio.Looping(engine::AudioChannel::Music); }), "music");
}

TEST_F(SoundFixture, a_scored_ball_plays_its_sound) {
    device.Run([this] { audio.played.clear(); });
    // No coroutine is started by hand here: the match itself has to start the sound for the ball.
    match->Bowl(device, 7);
    const auto played = device.Run([this] { return audio.played; });
    ASSERT_EQ(played.size(), 1U);
    EXPECT_EQ(played[0].clip, "runs4");
}

TEST_F(SoundFixture, with_the_music_on_every_scoring_ball_sounds_once_and_the_music_plays_on) {
    device.Run([this] {
        audio.played.clear();
        SoundManager::instance->playbackgroundMusic();
    });
    match->Bowl(device, sector::Four);
    match->Bowl(device, sector::One);
    device.Run([this] {
        // Entry 0 is the music, and entries 1 and 2 are the two balls, which is why the loop
        // starts at 1. A failed ASSERT leaves only this lambda, not the whole test.
        ASSERT_EQ(audio.played.size(), 3U);
        EXPECT_EQ(audio.played[1].clip, "runs4");
        EXPECT_EQ(audio.played[2].clip, "runs1");
        for (std::size_t i = 1; i < audio.played.size(); ++i) {
            EXPECT_EQ(audio.played[i].channel, engine::AudioChannel::Effects);
            EXPECT_FALSE(audio.played[i].loop);
        }
        EXPECT_EQ(audio.Looping(engine::AudioChannel::Music), "music");
        EXPECT_EQ(audio.Looping(engine::AudioChannel::Effects), "");
    });
}

TEST_F(SoundFixture, the_music_button_turns_the_music_off_and_on_and_the_device_keeps_the_choice) {
    const auto looping = [this] { return audio.Looping(engine::AudioChannel::Music); };
    // Returns the colour read after the press, so one call covers both the toggle and the
    // repainting.
    const auto press = [] {
        auto& engine = engine::Engine::Current();
        engine.Find("MusicButton")->GetComponent<engine::Button>()->Press();
        return engine.Find("MusicButton")->GetComponent<engine::Image>()->color;
    };
    device.Run([&] {
        SoundManager::instance->playbackgroundMusic();
        ASSERT_EQ(looping(), "music");
        EXPECT_EQ(press(), palette::kGrey) << "silent, the button is greyed";
        EXPECT_EQ(looping(), "");
        // The press above stored 0, so this call must return without starting anything.
        SoundManager::instance->playbackgroundMusic();
        EXPECT_EQ(looping(), "") << "the player turned it off";
        engine::Engine::Current().LoadScene("GameScene");
    });
    device.Tick(0.1);
    device.Run([&] {
        EXPECT_EQ(looping(), "") << "a new match keeps it off";
        // This press stores 1, which the last part of the test depends on.
        EXPECT_EQ(press(), palette::kBlue);
        EXPECT_EQ(looping(), "music");
        // Stopping the source directly bypasses ToggleMusic, so the stored choice stays 1 and the
        // next match has to start the music from it.
        SoundManager::instance->_audioSources->Stop(); // as on a new start of the game
        engine::Engine::Current().LoadScene("GameScene");
    });
    device.Tick(0.1);
    device.Run([&] {
        EXPECT_EQ(looping(), "music") << "a new match plays what the player turned on";
        EXPECT_EQ(engine::Engine::Current().Find("MusicButton")->GetComponent<engine::Image>()->color, palette::kBlue);
    });
}

} // namespace
} // namespace wickspin::game::testing
