#include "client/app/auto_player.h"

#include "client/engine/button.h"
#include "client/game/match/ui_manager.h"

namespace wickspin::app {

void AutoPlayer::Act() {
    for (const auto& name : controls_) {
        auto* object = engine_.Find(name);
        auto* button = object ? object->GetComponent<engine::Button>() : nullptr;
        const bool offered = button && object->activeInHierarchy() && button->interactable;
        if (!offered) {
            offers_.erase(name);
            continue;
        }
        auto offer = offers_.try_emplace(name, Offer{engine_.time(), false}).first;
        if (!offer->second.pressed && engine_.time() - offer->second.since >= reaction_seconds_) {
            offer->second.pressed = button->Press();
        }
    }
}

std::optional<std::string> AutoPlayer::Verdict() const {
    auto* ui = game::UIManager::_instance.get();
    if (!ui || !ui->winlosspop || !ui->winlosspop->activeSelf()) return std::nullopt;
    if (ui->PopupElement(game::UIManager::kWinPanel).activeSelf()) return "win";
    if (ui->PopupElement(game::UIManager::kLossPanel).activeSelf()) return "loss";
    return std::nullopt;
}

} // namespace wickspin::app
