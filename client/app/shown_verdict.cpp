/*
 * Reads the match result off the scene's popup, asking the win panel before the loss panel; with
 * no popup active there is no verdict.
 */
#include "client/app/shown_verdict.h"

#include "client/game/match/ui_manager.h"

namespace wickspin::app {

std::optional<std::string> ShownVerdict() {
    auto* ui = game::UIManager::_instance.get();
    if (!ui || !ui->winlosspop || !ui->winlosspop->activeSelf()) return std::nullopt;
    if (ui->PopupElement(game::UIManager::kWinPanel).activeSelf()) return "win";
    if (ui->PopupElement(game::UIManager::kLossPanel).activeSelf()) return "loss";
    return std::nullopt;
}

} // namespace wickspin::app
