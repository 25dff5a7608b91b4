#pragma once

#include "client/engine/audio.h"
#include "client/engine/log.h"

namespace wickspin::frontend {

// The engine's two channels on Web Audio: the music loops on its own channel, an effect plays once
// over it and replaces only the effect before. Clips load by name from audio/NAME.wav beside the
// page on first use. The browser starts sound only after the player's first tap or key: music asked
// for before that starts then; effects before it are not heard.
class WebAudio final : public engine::AudioDevice {
public:
    explicit WebAudio(engine::Log& log) : log_(log) {}
    void Play(engine::AudioChannel channel, const std::string& clip, bool loop) override;
    void Stop(engine::AudioChannel channel) override;

private:
    engine::Log& log_;
};

} // namespace wickspin::frontend
