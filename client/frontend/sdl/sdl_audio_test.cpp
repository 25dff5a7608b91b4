/*
 * Drives SdlAudio against SDL's dummy driver and reads the result back through IsPlaying,
 * PlayingClip, the number of loaded clips and the log. The fixture opens a new device with a new
 * log for each of its tests, so clip and error counts start from zero. The last test stands
 * outside the fixture because it needs the opening to fail, and it then runs the engine with no
 * device set.
 */
#include <algorithm>
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>

#include "client/engine/engine.h"
#include "client/frontend/sdl/sdl_audio.h"

namespace wickspin::frontend {
namespace {

// The length of this table is also the expected number of loaded clips, so each name may stand
// here only once.
const char* const kClips[] = {"runs1", "runs2", "runs3", "runs4", "runs6", "noball", "wide", "legbye", "music"};

// Counts only lines of level Error that hold `part` anywhere, so a clip's name is enough to find
// its message.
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
        // Has to come before Open, since SDL picks its driver when audio starts. The 1 overwrites
        // a value already in the environment.
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        audio = SdlAudio::Open({WICKSPIN_AUDIO_DIR}, log);
        // A failed ASSERT in SetUp keeps the test body from running, so the tests use `audio`
        // without checking it. The message guards against an empty log, where back() would be
        // undefined.
        ASSERT_TRUE(audio) << (log.lines().empty() ? "" : log.lines().back().text);
    }
    // Declared before `audio`: members are destroyed in reverse order, and SdlAudio holds a
    // reference to this log.
    engine::Log log;
    std::unique_ptr<SdlAudio> audio;
};

using engine::AudioChannel;

TEST_F(DummyAudioTest, every_clip_of_the_game_loads_and_plays) {
    for (const char* clip : kClips) {
        audio->Play(AudioChannel::Effects, clip, false);
        EXPECT_TRUE(audio->IsPlaying(AudioChannel::Effects)) << clip;
        EXPECT_EQ(audio->PlayingClip(AudioChannel::Effects), clip);
    }
    // Each Play replaced the clip before it, yet all nine stay loaded: replacing a clip does not
    // unload it.
    EXPECT_EQ(audio->loaded_clips(), std::size(kClips));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(DummyAudioTest, an_effect_plays_once_over_the_music_and_the_music_plays_on) {
    audio->Play(AudioChannel::Music, "music", true);
    audio->Play(AudioChannel::Effects, "runs4", false);
    EXPECT_EQ(audio->PlayingClip(AudioChannel::Music), "music");
    EXPECT_EQ(audio->PlayingClip(AudioChannel::Effects), "runs4");
    // A new effect replaces the effect only.
    audio->Play(AudioChannel::Effects, "runs1", false);
    EXPECT_EQ(audio->PlayingClip(AudioChannel::Effects), "runs1");
    EXPECT_EQ(audio->PlayingClip(AudioChannel::Music), "music");
    // The dummy device consumes sound at the real rate: the effect (about a second and a half) ends by
    // itself, the music (ten seconds, looping) does not.
    const auto deadline = SDL_GetTicks64() + 30'000;
    while (audio->IsPlaying(AudioChannel::Effects) && SDL_GetTicks64() < deadline) SDL_Delay(20);
    // The wait ends when the effect does or after 30 seconds; only this check tells the two apart.
    EXPECT_FALSE(audio->IsPlaying(AudioChannel::Effects)) << "an effect plays once";
    EXPECT_EQ(audio->PlayingClip(AudioChannel::Music), "music");
}

TEST_F(DummyAudioTest, stopping_a_channel_leaves_the_other_playing) {
    audio->Play(AudioChannel::Music, "music", true);
    audio->Play(AudioChannel::Effects, "wide", false);
    audio->Stop(AudioChannel::Effects);
    EXPECT_FALSE(audio->IsPlaying(AudioChannel::Effects));
    EXPECT_TRUE(audio->IsPlaying(AudioChannel::Music));
    // Started again because the stop above ended the effect, so that stopping the music has
    // something to leave playing.
    audio->Play(AudioChannel::Effects, "legbye", false);
    audio->Stop(AudioChannel::Music);
    EXPECT_FALSE(audio->IsPlaying(AudioChannel::Music));
    EXPECT_TRUE(audio->IsPlaying(AudioChannel::Effects));
    // A clip that cannot be played still stops what the channel played before.
    audio->Play(AudioChannel::Effects, "no_such_clip", false);
    EXPECT_FALSE(audio->IsPlaying(AudioChannel::Effects));
}

TEST_F(DummyAudioTest, a_missing_clip_is_logged_once_and_plays_nothing) {
    audio->Play(AudioChannel::Effects, "no_such_clip", false);
    audio->Play(AudioChannel::Effects, "no_such_clip", false);
    // The other channel asks for the same clip: failures are remembered by name, not by channel,
    // so the count below stays at one.
    audio->Play(AudioChannel::Music, "no_such_clip", true);
    EXPECT_FALSE(audio->IsPlaying(AudioChannel::Effects));
    EXPECT_FALSE(audio->IsPlaying(AudioChannel::Music));
    EXPECT_EQ(ErrorsContaining(log, "no_such_clip"), 1U);
}

TEST_F(DummyAudioTest, a_clip_name_that_is_not_plain_never_reaches_the_file_system) {
    for (const char* name : {"../audio/runs1", "/etc/passwd", "runs1.wav", "", "a b"}) {
        audio->Play(AudioChannel::Effects, name, false);
        EXPECT_FALSE(audio->IsPlaying(AudioChannel::Effects)) << name;
    }
    // The five names differ, so logging once per clip still gives five lines.
    EXPECT_EQ(ErrorsContaining(log, "not a plain name"), 5U);
    EXPECT_EQ(audio->loaded_clips(), 0U);
}

TEST_F(DummyAudioTest, a_source_plays_its_clip_on_its_channel_and_one_shots_over_it) {
    engine::Engine engine;
    engine.log().set_console(false);
    engine.set_audio(audio.get());
    auto& source = engine.CreateObject("Sound").AddComponent<engine::AudioSource>();
    source.channel = AudioChannel::Music;
    source.clip = "music";
    source.loop = true;
    source.Play();
    // The source is set to Music, yet its one-shot goes to Effects; otherwise it would cut off the
    // source's own clip.
    source.PlayOneShot("runs6");
    EXPECT_EQ(audio->PlayingClip(AudioChannel::Music), "music");
    EXPECT_EQ(audio->PlayingClip(AudioChannel::Effects), "runs6");
    source.Stop();
    EXPECT_FALSE(audio->IsPlaying(AudioChannel::Music));
    EXPECT_TRUE(audio->IsPlaying(AudioChannel::Effects));
    engine.set_audio(nullptr);
}

TEST(SdlAudioOpen, without_an_audio_device_it_logs_once_and_the_engine_plays_silently) {
    engine::Engine engine;
    engine.log().set_console(false);
    // Makes the opening fail even on a machine with sound. The variable holds for the whole
    // process, but the fixture sets its own value before each of its tests.
    SDL_setenv("SDL_AUDIODRIVER", "no_such_audio_driver", 1);
    auto audio = SdlAudio::Open({WICKSPIN_AUDIO_DIR}, engine.log());
    EXPECT_FALSE(audio);
    EXPECT_EQ(ErrorsContaining(engine.log(), "playing without sound"), 1U);

    // `audio` is null here, so this hands the engine a null device, and the check below finds
    // SilentAudio in its place.
    engine.set_audio(audio.get());
    auto& object = engine.CreateObject("Sound");
    auto& source = object.AddComponent<engine::AudioSource>();
    source.channel = engine::AudioChannel::Music;
    source.clip = "music";
    source.loop = true;
    EXPECT_NE(dynamic_cast<engine::SilentAudio*>(&engine.audio()), nullptr);
    source.Play();
    // The source still counts as playing, so code that asks it behaves the same without sound.
    EXPECT_TRUE(source.isPlaying());
}

} // namespace
} // namespace wickspin::frontend
