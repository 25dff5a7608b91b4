/*
 * Opens a new copy of the shop dialog under the screen that is showing, which it picks by the
 * active scene's name; in a scene with another name the click does nothing.
 */
#include "client/game/menu/coins_purchase.h"

#include "client/engine/engine.h"
#include "client/game/menu/start_script_controller.h"
#include "client/game/online/game_connection.h"
#include "client/game/platform/debug.h"

namespace wickspin::game {

void CoinsPurchase::OnClickPlusButton() {
    if (!_shopdiag) return;
    // The template is built hidden, so the copy has to be switched on after it is placed.
    auto open_under = [&](engine::GameObject& parent) { engine().Instantiate(*_shopdiag, parent).SetActive(true); };
    const std::string& scene = engine().ActiveSceneName();
    if (scene == "MenuScene") {
        if (auto* lobby = GameConnection::instance.get(); lobby && lobby->Parent) open_under(*lobby->Parent);
    } else if (scene == "LoginScene") {
        auto* controller = StartScriptController::instance.get();
        if (!controller) return;
        // The two screen checks are independent: if both screens were active, each would get its
        // own copy.
        if (controller->tournamentScreen && controller->tournamentScreen->activeSelf()) {
            open_under(*controller->tournamentScreen);
            Debug::Log("tournamentScreen is open");
        }
        if (controller->gameModeScreen && controller->gameModeScreen->activeSelf()) {
            open_under(*controller->gameModeScreen);
            Debug::Log("gameModeScreen is open");
        }
    }
}

} // namespace wickspin::game
