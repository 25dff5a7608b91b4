/*
 * Passes play and stop requests to the page's audio functions, with the channel as its integer
 * value.
 */
#include "client/frontend/web/web_audio.h"

#include "client/frontend/web/page_bridge.h"

namespace wickspin::frontend {

void WebAudio::Play(engine::AudioChannel channel, const std::string& clip, bool loop) {
    if (!engine::IsPlainClipName(clip)) {
        log_.Error("sound clip name \"" + clip + "\" is not a plain name; not played");
        // A refused clip still ends what the channel was playing.
        Stop(channel);
        return;
    }
    wickspin_audio_play(static_cast<int>(channel), clip.c_str(), loop ? 1 : 0);
}

void WebAudio::Stop(engine::AudioChannel channel) { wickspin_audio_stop(static_cast<int>(channel)); }

} // namespace wickspin::frontend
