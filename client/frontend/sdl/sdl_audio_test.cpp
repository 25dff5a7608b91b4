#include "client/frontend/sdl/sdl_audio.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <string>

#include "client/engine/engine.h"

namespace wickspin::frontend {
namespace {

const char* const kClips[] = {"runs1", "runs2", "runs3", "runs4", "runs6", "noball", "wide", "legbye", "music"};

std::size_t ErrorsContaining(const engine::Log& log, const std::string& part) {
    return static_cast<std::size_t>(std::count_if(log.lines().begin(), log.lines().end(), [&](const auto& line) {
        return line.level == engine::Log::Level::Error && line.text.find(part) != std::string::npos;
    }));
}

// SDL's dummy audio driver: a device that takes the sound and plays it nowhere.
class DummyAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        log.set_console(false);
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        audio = SdlAudio::Open({WICKSPIN_AUDIO_DIR}, log);
        ASSERT_TRUE(audio) << (log.lines().empty() ? "" : log.lines().back().text);
    }
    engine::Log log;
    std::unique_ptr<SdlAudio> audio;
};

TEST_F(DummyAudioTest, every_clip_of_the_game_loads_and_plays) {
    for (const char* clip : kClips) {
        audio->Play(7, clip, false);
        EXPECT_TRUE(audio->IsPlaying(7)) << clip;
    }
    EXPECT_EQ(audio->loaded_clips(), std::size(kClips));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(DummyAudioTest, each_source_has_its_own_channel_and_a_new_clip_replaces_only_its_own) {
    audio->Play(1, "music", true);
    audio->Play(2, "runs4", false);
    EXPECT_TRUE(audio->IsPlaying(1));
    EXPECT_TRUE(audio->IsPlaying(2));
    audio->Stop(2);
    EXPECT_FALSE(audio->IsPlaying(2));
    EXPECT_TRUE(audio->IsPlaying(1));
    // A clip that cannot be played still stops what the source played before.
    audio->Play(1, "no_such_clip", true);
    EXPECT_FALSE(audio->IsPlaying(1));
}

TEST_F(DummyAudioTest, a_missing_clip_is_logged_once_and_plays_nothing) {
    audio->Play(3, "no_such_clip", false);
    audio->Play(3, "no_such_clip", false);
    audio->Play(4, "no_such_clip", true);
    EXPECT_FALSE(audio->IsPlaying(3));
    EXPECT_FALSE(audio->IsPlaying(4));
    EXPECT_EQ(ErrorsContaining(log, "no_such_clip"), 1U);
}

TEST_F(DummyAudioTest, a_clip_name_that_is_not_plain_never_reaches_the_file_system) {
    for (const char* name : {"../audio/runs1", "/etc/passwd", "runs1.wav", "", "a b"}) {
        audio->Play(5, name, false);
        EXPECT_FALSE(audio->IsPlaying(5)) << name;
    }
    EXPECT_EQ(ErrorsContaining(log, "not a plain name"), 5U);
    EXPECT_EQ(audio->loaded_clips(), 0U);
}

TEST_F(DummyAudioTest, more_sources_than_channels_take_over_quiet_channels) {
    audio.reset();
    audio = SdlAudio::Open({WICKSPIN_AUDIO_DIR, 2}, log);
    ASSERT_TRUE(audio);
    audio->Play(1, "music", true);
    audio->Play(2, "runs1", false);
    audio->Stop(2);
    audio->Play(3, "runs2", false); // takes the quiet channel of source 2
    EXPECT_TRUE(audio->IsPlaying(1));
    EXPECT_TRUE(audio->IsPlaying(3));
    EXPECT_FALSE(audio->IsPlaying(2));
}

TEST(SdlAudioOpen, without_an_audio_device_it_logs_once_and_the_engine_plays_silently) {
    engine::Engine engine;
    engine.log().set_console(false);
    SDL_setenv("SDL_AUDIODRIVER", "no_such_audio_driver", 1);
    auto audio = SdlAudio::Open({WICKSPIN_AUDIO_DIR}, engine.log());
    EXPECT_FALSE(audio);
    EXPECT_EQ(ErrorsContaining(engine.log(), "playing without sound"), 1U);

    engine.set_audio(audio.get());
    auto& object = engine.CreateObject("Sound");
    auto& source = object.AddComponent<engine::AudioSource>();
    source.clip = "music";
    source.loop = true;
    source.Play();
    ASSERT_EQ(engine.silent_audio().played.size(), 1U);
    EXPECT_EQ(engine.silent_audio().played[0].clip, "music");
}

} // namespace
} // namespace wickspin::frontend
