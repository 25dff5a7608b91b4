/*
 * Passes a source's clips to the engine's audio device and notes whether the source was last told
 * to play or to stop.
 */
#include "client/engine/audio.h"

#include <algorithm>

#include "client/engine/engine.h"

namespace wickspin::engine {

bool IsPlainClipName(std::string_view name) {
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

void AudioSource::Play() {
    // With an empty clip the device is not called, so whatever the channel was playing goes on.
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
