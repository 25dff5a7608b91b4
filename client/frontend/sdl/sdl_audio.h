#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "client/engine/audio.h"
#include "client/engine/log.h"

struct Mix_Chunk;

namespace wickspin::frontend {

struct AudioSettings {
    std::filesystem::path clip_folder = "assets/audio"; // holds NAME.wav for every clip NAME
};

// Sound through SDL_mixer: the engine's music and effects channels are two mixer channels, so an
// effect plays over the music and a new clip replaces only what its own channel played.
class SdlAudio final : public engine::AudioDevice {
public:
    // The audio device, or null (with one line in `log`) when there is none; the caller then plays
    // through engine::SilentAudio.
    [[nodiscard]] static std::unique_ptr<SdlAudio> Open(AudioSettings settings, engine::Log& log);

    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;
    ~SdlAudio() override;

    // A clip that cannot be loaded is written to the log once and plays nothing (and still stops
    // what the channel played).
    void Play(engine::AudioChannel channel, const std::string& clip, bool loop) override;
    void Stop(engine::AudioChannel channel) override;

    [[nodiscard]] bool IsPlaying(engine::AudioChannel channel) const;
    // The clip the channel plays now, or empty.
    [[nodiscard]] std::string PlayingClip(engine::AudioChannel channel) const;
    [[nodiscard]] std::size_t loaded_clips() const { return clips_.size(); }

private:
    SdlAudio(AudioSettings settings, engine::Log& log);
    Mix_Chunk* Clip(const std::string& name);

    AudioSettings settings_;
    engine::Log& log_;
    std::map<std::string, Mix_Chunk*, std::less<>> clips_;
    std::set<std::string, std::less<>> unavailable_;
};

} // namespace wickspin::frontend
