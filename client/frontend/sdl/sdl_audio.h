#pragma once

#include <cstdint>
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
    int max_channels = 32;
};

// Sound through SDL_mixer: every audio source plays on a channel of its own, so a source's new clip
// replaces only what that source played.
class SdlAudio final : public engine::AudioDevice {
public:
    // The audio device, or null (with one line in `log`) when there is none; the caller then plays
    // through engine::SilentAudio.
    [[nodiscard]] static std::unique_ptr<SdlAudio> Open(AudioSettings settings, engine::Log& log);

    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;
    ~SdlAudio() override;

    // A clip that cannot be loaded is written to the log once and plays nothing.
    void Play(std::uint64_t source, const std::string& clip, bool loop) override;
    void Stop(std::uint64_t source) override;

    [[nodiscard]] bool IsPlaying(std::uint64_t source) const;
    [[nodiscard]] std::size_t loaded_clips() const { return clips_.size(); }

private:
    SdlAudio(AudioSettings settings, engine::Log& log);
    Mix_Chunk* Clip(const std::string& name);
    int ChannelFor(std::uint64_t source);

    AudioSettings settings_;
    engine::Log& log_;
    std::map<std::string, Mix_Chunk*, std::less<>> clips_;
    std::set<std::string, std::less<>> unavailable_;
    std::map<std::uint64_t, int> channels_;
    int allocated_channels_ = 0;
};

} // namespace wickspin::frontend
