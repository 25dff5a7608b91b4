#include "client/frontend/sdl/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>

namespace wickspin::frontend {

namespace {

// Clip names become file names, so only plain names are accepted.
bool IsPlainName(const std::string& name) {
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

} // namespace

std::unique_ptr<SdlAudio> SdlAudio::Open(AudioSettings settings, engine::Log& log) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log.Error(std::string("no audio device (") + SDL_GetError() + "); playing without sound");
        return nullptr;
    }
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        log.Error(std::string("cannot open the audio device (") + Mix_GetError() + "); playing without sound");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return std::unique_ptr<SdlAudio>(new SdlAudio(std::move(settings), log));
}

SdlAudio::SdlAudio(AudioSettings settings, engine::Log& log) : settings_(std::move(settings)), log_(log) {
    settings_.max_channels = std::max(settings_.max_channels, 1);
    allocated_channels_ = Mix_AllocateChannels(std::min(8, settings_.max_channels));
}

SdlAudio::~SdlAudio() {
    Mix_HaltChannel(-1);
    for (auto& [name, chunk] : clips_) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* SdlAudio::Clip(const std::string& name) {
    if (auto found = clips_.find(name); found != clips_.end()) return found->second;
    if (unavailable_.contains(name)) return nullptr;
    Mix_Chunk* chunk = nullptr;
    if (IsPlainName(name)) {
        const std::filesystem::path file = settings_.clip_folder / (name + ".wav");
        chunk = Mix_LoadWAV(file.c_str());
        if (!chunk) log_.Error("sound clip \"" + name + "\" not loaded from " + file.string() + " (" + Mix_GetError() + ")");
    } else {
        log_.Error("sound clip name \"" + name + "\" is not a plain name; not played");
    }
    if (!chunk) {
        unavailable_.insert(name);
        return nullptr;
    }
    clips_.emplace(name, chunk);
    return chunk;
}

int SdlAudio::ChannelFor(std::uint64_t source) {
    if (auto found = channels_.find(source); found != channels_.end()) return found->second;
    int channel = static_cast<int>(channels_.size());
    if (channel >= settings_.max_channels) {
        // Past the bound, a source takes over a quiet channel (or, with none quiet, the oldest one).
        auto quiet = std::find_if(channels_.begin(), channels_.end(), [](const auto& entry) { return Mix_Playing(entry.second) == 0; });
        auto taken = quiet != channels_.end() ? quiet : channels_.begin();
        channel = taken->second;
        channels_.erase(taken);
    } else if (channel >= allocated_channels_) {
        allocated_channels_ = Mix_AllocateChannels(std::min(settings_.max_channels, allocated_channels_ * 2));
    }
    channels_.emplace(source, channel);
    return channel;
}

void SdlAudio::Play(std::uint64_t source, const std::string& clip, bool loop) {
    Mix_Chunk* chunk = Clip(clip);
    const int channel = ChannelFor(source);
    Mix_HaltChannel(channel);
    if (chunk) Mix_PlayChannel(channel, chunk, loop ? -1 : 0);
}

void SdlAudio::Stop(std::uint64_t source) {
    if (auto found = channels_.find(source); found != channels_.end()) Mix_HaltChannel(found->second);
}

bool SdlAudio::IsPlaying(std::uint64_t source) const {
    auto found = channels_.find(source);
    return found != channels_.end() && Mix_Playing(found->second) != 0;
}

} // namespace wickspin::frontend
