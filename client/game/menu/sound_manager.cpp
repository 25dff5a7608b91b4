/*
 * Plays looping music and one-shot outcome sounds through one audio source. The first manager to
 * awake registers itself and survives scene changes; the stored preference decides whether music
 * starts, and the Music button is repainted from what is actually playing.
 */
#include "client/game/menu/sound_manager.h"

#include <array>
#include <string_view>
#include <utility>

#include "client/engine/engine.h"
#include "client/engine/image.h"
#include "client/game/match/ui_manager.h"
#include "client/game/platform/palette.h"

namespace wickspin::game {

thread_local engine::Ref<SoundManager> SoundManager::instance;

namespace {
constexpr std::size_t kMusicClip = 8;
// The numbers index `_audioClips`, so both lists must keep the same order. Texts must match
// exactly, including case.
constexpr std::array<std::pair<std::string_view, int>, 8> kPopupClips{{
    {"1-Runs", 0},
    {"2-Runs", 1},
    {"3-Runs", 2},
    {"4-Runs", 3},
    {"6-Runs", 4},
    {"No-ball", 5},
    {"Wide-Ball", 6},
    {"Leg-Bye", 7},
}};
} // namespace

void SoundManager::Awake() {
    // A later scene's manager stops here, neither registered nor kept across scenes.
    if (instance) return;
    instance = this;
    engine().DontDestroyOnLoad(gameObject());
}

int SoundManager::ClipForPopup(const std::string& text) {
    for (const auto& [popup, clip] : kPopupClips) {
        if (popup == text) return clip;
    }
    return -1;
}

void SoundManager::playbackgroundMusic() {
    const auto& prefs = engine().prefs();
    // Only a stored 0 keeps the music off; with no choice stored yet, it plays.
    if (prefs.HasKey(kMusicPreference) && prefs.GetInt(kMusicPreference) == 0) return;
    StartMusic();
}

void SoundManager::StartMusic() {
    auto* source = _audioSources.get();
    // Needs at least nine clips, as the music sits at index 8.
    if (!source || _audioClips.size() <= kMusicClip) return;
    source->channel = engine::AudioChannel::Music;
    source->clip = _audioClips[kMusicClip];
    source->loop = true;
    source->Play();
    ShowMusicState();
}

bool SoundManager::MusicPlaying() const {
    const auto* source = _audioSources.get();
    return source && source->isPlaying() && source->channel == engine::AudioChannel::Music;
}

void SoundManager::ToggleMusic() {
    // Goes by what is heard, not by the stored value: if the music has stopped while 1 is stored,
    // a press starts it.
    const bool on = !MusicPlaying();
    engine().prefs().SetInt(kMusicPreference, on ? 1 : 0);
    if (on) {
        StartMusic();
    } else if (auto* source = _audioSources.get()) {
        source->Stop();
    }
    ShowMusicState();
}

void SoundManager::BindMusicButton(engine::Button& button) {
    // The first match scene's controls stay alive over later ones: its button is the one pressed.
    if (!music_button_) music_button_ = &button;
    // Stricter than playbackgroundMusic: a stored 1 is required.
    if (engine().prefs().GetInt(kMusicPreference) == 1 && !MusicPlaying()) StartMusic();
    ShowMusicState();
    // The new button may not be the bound one, so it is painted as well.
    PaintMusicButton(&button);
}

void SoundManager::ShowMusicState() { PaintMusicButton(music_button_.get()); }

// Playing, the button has its full colour; silent, it is greyed.
void SoundManager::PaintMusicButton(engine::Button* button) const {
    auto* image = button ? button->gameObject().GetComponent<engine::Image>() : nullptr;
    if (image) image->color = MusicPlaying() ? palette::kBlue : palette::kGrey;
}

engine::Routine SoundManager::_PopuplaySound(float time) {
    co_await engine::WaitForSeconds(time);
    // Everything is looked up after the wait, since the scene may have changed meanwhile.
    UIManager* ui = UIManager::_instance.get();
    auto* popup = ui ? ui->Popuptext.get() : nullptr;
    auto* source = _audioSources.get();
    if (!popup || !source) co_return;
    const int clip = ClipForPopup(popup->text);
    // The negative test comes first: -1 cast to size_t would become a huge index.
    if (clip < 0 || static_cast<std::size_t>(clip) >= _audioClips.size()) co_return;
    // Once, over the music, which goes on looping.
    source->PlayOneShot(_audioClips[static_cast<std::size_t>(clip)]);
}

} // namespace wickspin::game
