#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/engine/component.h"

namespace wickspin::engine {

// The sound output the engine plays through. A front-end supplies the real one; SilentAudio is used
// when there is no audio device, and remembers what it was asked to play.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // Starts `clip` on the channel of `source`, replacing what that channel played.
    virtual void Play(std::uint64_t source, const std::string& clip, bool loop) = 0;
    virtual void Stop(std::uint64_t source) = 0;
};

class SilentAudio final : public AudioDevice {
public:
    struct Played {
        std::uint64_t source;
        std::string clip;
        bool loop;
    };
    void Play(std::uint64_t source, const std::string& clip, bool loop) override { played.push_back({source, clip, loop}); }
    void Stop(std::uint64_t /*source*/) override {}
    std::vector<Played> played;
};

// One audio source: a clip, a loop setting, play and stop.
class AudioSource final : public CloneableComponent<AudioSource> {
public:
    std::string clip;
    bool loop = false;
    void Play();
    void Stop();
    [[nodiscard]] bool isPlaying() const { return playing_; }

private:
    bool playing_ = false;
};

} // namespace wickspin::engine
