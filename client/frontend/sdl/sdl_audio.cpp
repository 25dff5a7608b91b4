/*
 * Plays named clips through SDL_mixer, one mixer channel for each engine channel. Open prepares
 * the device and yields null when there is none. Clips load on first use and stay loaded until
 * destruction.
 */
#include "client/frontend/sdl/sdl_audio.h"

#include <algorithm>

#include <SDL.h>
#include <SDL_mixer.h>

namespace wickspin::frontend {

namespace {

// The engine's channels are the mixer's first two, in order.
int MixerChannel(engine::AudioChannel channel) { return static_cast<int>(channel); }

} // namespace

std::unique_ptr<SdlAudio> SdlAudio::Open(AudioSettings settings, engine::Log& log) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log.Error(std::string("no audio device (") + SDL_GetError() + "); playing without sound");
        return nullptr;
    }
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        log.Error(std::string("cannot open the audio device (") + Mix_GetError() + "); playing without sound");
        // Undoes the successful init above, since no object will exist whose destructor could do
        // it.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return std::unique_ptr<SdlAudio>(new SdlAudio(std::move(settings), log));
}

SdlAudio::SdlAudio(AudioSettings settings, engine::Log& log) : settings_(std::move(settings)), log_(log) {
    Mix_AllocateChannels(static_cast<int>(engine::kAudioChannels));
}

SdlAudio::~SdlAudio() {
    // Playback stops before the chunks it reads are freed, and the chunks go before the mixer
    // closes.
    Mix_HaltChannel(-1);
    for (auto& [name, chunk] : clips_) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* SdlAudio::Clip(const std::string& name) {
    if (auto found = clips_.find(name); found != clips_.end()) return found->second;
    // A failed name is remembered, so it is tried and logged once, not at each play.
    if (unavailable_.contains(name)) return nullptr;
    Mix_Chunk* chunk = nullptr;
    // The name becomes part of a path only after this check.
    if (engine::IsPlainClipName(name)) {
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

void SdlAudio::Play(engine::AudioChannel channel, const std::string& clip, bool loop) {
    Mix_Chunk* chunk = Clip(clip);
    // The channel is halted even when the clip is unavailable, so the earlier sound does not play
    // on in its place.
    Mix_HaltChannel(MixerChannel(channel));
    // For the mixer, -1 loops without end and 0 plays once.
    if (chunk) Mix_PlayChannel(MixerChannel(channel), chunk, loop ? -1 : 0);
}

void SdlAudio::Stop(engine::AudioChannel channel) { Mix_HaltChannel(MixerChannel(channel)); }

bool SdlAudio::IsPlaying(engine::AudioChannel channel) const { return Mix_Playing(MixerChannel(channel)) != 0; }

std::string SdlAudio::PlayingClip(engine::AudioChannel channel) const {
    // The mixer can still report a channel's last chunk after it has ended, so this is asked
    // first.
    if (!IsPlaying(channel)) return {};
    Mix_Chunk* playing = Mix_GetChunk(MixerChannel(channel));
    for (const auto& [name, chunk] : clips_) {
        if (chunk == playing) return name;
    }
    return {};
}

} // namespace wickspin::frontend
