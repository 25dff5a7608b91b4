#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "client/engine/audio.h"

namespace wickspin::testsupport {

// An audio device for tests: plays nothing and keeps what it was asked to play, in order, and the
// clip each channel loops now. The engine's own silent device keeps nothing.
class RecordingAudio final : public engine::AudioDevice {
public:
    struct Played {
        engine::AudioChannel channel;
        std::string clip;
        bool loop;
    };

    void Play(engine::AudioChannel channel, const std::string& clip, bool loop) override {
        played.push_back({channel, clip, loop});
        looping_[IndexOf(channel)] = loop ? clip : std::string();
    }
    void Stop(engine::AudioChannel channel) override { looping_[IndexOf(channel)].clear(); }
    // The clip that `channel` loops now (one started looping and neither stopped nor replaced since),
    // or empty.
    [[nodiscard]] const std::string& Looping(engine::AudioChannel channel) const { return looping_[IndexOf(channel)]; }

    std::vector<Played> played; // every clip asked for, in order

private:
    static std::size_t IndexOf(engine::AudioChannel channel) { return static_cast<std::size_t>(channel); }
    std::array<std::string, engine::kAudioChannels> looping_;
};

} // namespace wickspin::testsupport
