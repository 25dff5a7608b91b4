#include "client/engine/audio.h"

#include <algorithm>

#include "client/engine/engine.h"

namespace wickspin::engine {

namespace {
std::size_t IndexOf(AudioChannel channel) { return static_cast<std::size_t>(channel); }
} // namespace

bool IsPlainClipName(std::string_view name) {
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

void SilentAudio::Play(AudioChannel channel, const std::string& clip, bool loop) {
    played.push_back({channel, clip, loop});
    looping_[IndexOf(channel)] = loop ? clip : std::string();
}

void SilentAudio::Stop(AudioChannel channel) { looping_[IndexOf(channel)].clear(); }

const std::string& SilentAudio::Looping(AudioChannel channel) const { return looping_[IndexOf(channel)]; }

void AudioSource::Play() {
    playing_ = !clip.empty();
    if (playing_) engine().audio().Play(channel, clip, loop);
}

void AudioSource::Stop() {
    playing_ = false;
    engine().audio().Stop(channel);
}

void AudioSource::PlayOneShot(const std::string& one_shot) {
    if (!one_shot.empty()) engine().audio().Play(AudioChannel::Effects, one_shot, false);
}

} // namespace wickspin::engine
