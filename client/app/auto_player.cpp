#include "client/app/auto_player.h"

#include "client/engine/button.h"
#include "client/game/match/fortune_wheel_manager.h"
#include "client/game/match/game_scene.h"
#include "client/game/match/ui_manager.h"

namespace wickspin::app {

namespace {
// A press whose spin has not come back by then is given up, and the player presses again.
constexpr double kSpinReplySeconds = 2;
} // namespace

void AutoPlayer::Act() {
    auto* ui = game::UIManager::_instance.get();
    auto* wheel = game::FortuneWheelManager::_instance.get();
    if (!ui || !wheel) return;
    if (wheel->_isStarted) {
        pressed_at_ = -1;
        return;
    }
    if (pressed_at_ >= 0 && engine_.time() - pressed_at_ < kSpinReplySeconds) return;
    auto* spin = ui->_playbutton.get();
    if (spin && spin->gameObject().activeInHierarchy() && spin->interactable && spin->Press()) pressed_at_ = engine_.time();
}

std::optional<std::string> AutoPlayer::Verdict() const {
    auto* ui = game::UIManager::_instance.get();
    if (!ui || !ui->winlosspop || !ui->winlosspop->activeSelf()) return std::nullopt;
    if (ui->PopupElement(game::UIManager::kWinPanel).activeSelf()) return "win";
    if (ui->PopupElement(game::UIManager::kLossPanel).activeSelf()) return "loss";
    return std::nullopt;
}

} // namespace wickspin::app
