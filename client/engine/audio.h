#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "client/engine/component.h"

namespace wickspin::engine {

// Where a sound plays. The music has a channel of its own and goes on under everything; an effect
// (a short call or knock) plays on the effects channel, over the music, and replaces only the effect
// before it.
enum class AudioChannel { Music, Effects };
inline constexpr std::size_t kAudioChannels = 2;

// Clip names become file names and addresses, so a front-end plays only plain ones: letters,
// digits, '_' and '-', 64 at most.
[[nodiscard]] bool IsPlainClipName(std::string_view name);

// The sound output the engine plays through. A front-end supplies the real one; SilentAudio is used
// when there is no audio device.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // Starts `clip` on `channel`, replacing what that channel played; with `loop` it plays until
    // stopped or replaced, otherwise once.
    virtual void Play(AudioChannel channel, const std::string& clip, bool loop) = 0;
    virtual void Stop(AudioChannel channel) = 0;
};

// Plays nothing and keeps nothing: a game that runs for days without sound holds no more for it.
class SilentAudio final : public AudioDevice {
public:
    void Play(AudioChannel /*channel*/, const std::string& /*clip*/, bool /*loop*/) override {}
    void Stop(AudioChannel /*channel*/) override {}
};

// One audio source: a clip with its loop setting played on the source's channel, and short clips
// played once over it.
class AudioSource final : public CloneableComponent<AudioSource> {
public:
    std::string clip;
    bool loop = false;
    AudioChannel channel = AudioChannel::Effects;
    void Play();
    // Ends what plays on the source's channel.
    void Stop();
    // Plays `one_shot` once on the effects channel; what this source plays goes on.
    void PlayOneShot(const std::string& one_shot);
    [[nodiscard]] bool isPlaying() const { return playing_; }

private:
    bool playing_ = false;
};

} // namespace wickspin::engine
