#pragma once

#include <string>
#include <vector>

#include "client/engine/audio.h"
#include "client/engine/button.h"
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
    // Starts the music, unless the player turned it off with the Music button.
    void playbackgroundMusic();
    // The Music button: turns the music off or on and remembers the choice on the device.
    void ToggleMusic();
    // Binds the Music button of a freshly built scene, which shows whether the music plays, and
    // starts the music the player last turned on.
    void BindMusicButton(engine::Button& button);
    [[nodiscard]] bool MusicPlaying() const;
    // Waits `time` seconds, then plays the clip that goes with the popup text shown at that moment.
    engine::Routine _PopuplaySound(float time);

    // The clip position for a popup text, or -1 for a text that has no sound.
    static int ClipForPopup(const std::string& text);

    // The device's choice: 1 the player turned the music on, 0 off; absent, not chosen yet.
    static constexpr const char* kMusicPreference = "Music";

private:
    void StartMusic();
    void ShowMusicState();
    void PaintMusicButton(engine::Button* button) const;
    engine::Ref<engine::Button> music_button_;
};

} // namespace wickspin::game
