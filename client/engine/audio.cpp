#include "client/engine/audio.h"

#include "client/engine/engine.h"

namespace wickspin::engine {

void AudioSource::Play() {
    playing_ = !clip.empty();
    if (playing_) engine().audio().Play(serial(), clip, loop);
}

void AudioSource::Stop() {
    playing_ = false;
    engine().audio().Stop(serial());
}

} // namespace wickspin::engine
