#pragma once

#include <string>
#include <vector>

#include "client/engine/audio.h"
#include "client/engine/component.h"
#include "client/engine/ref.h"
#include "client/engine/routine.h"

namespace wickspin::game {

// Background music and the short sound of a ball's outcome popup, through one audio source: the
// music loops on the music channel, an outcome sound plays once over it.
class SoundManager : public engine::Component {
public:
    static thread_local engine::Ref<SoundManager> instance;

    engine::Ref<engine::AudioSource> _audioSources;
    // By position: 0 to 7 the popup sounds, 8 the music.
    std::vector<std::string> _audioClips;

    void Awake() override;
    void playbackgroundMusic();
    // Waits `time` seconds, then plays the clip that goes with the popup text shown at that moment.
    engine::Routine _PopuplaySound(float time);

    // The clip position for a popup text, or -1 for a text that has no sound.
    static int ClipForPopup(const std::string& text);
};

} // namespace wickspin::game
