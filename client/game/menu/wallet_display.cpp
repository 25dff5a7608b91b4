/*
 * Records one coin count in the shared record and the stored preferences before touching any
 * label, so a screen built later can still read it from the record.
 */
#include "client/game/menu/wallet_display.h"

#include <string>

#include "client/engine/engine.h"
#include "client/game/match/static_string.h"
#include "client/game/menu/start_script_controller.h"
#include "client/game/online/game_connection.h"

namespace wickspin::game {

void ShowWallet(std::int64_t coins) {
    StaticString::totalCoins = coins;
    engine::Engine::Current().prefs().SetInt64("Coins", coins);
    const std::string text = std::to_string(coins);
    // The menus, the lobby and their labels may each be absent; those are skipped.
    if (auto* menus = StartScriptController::instance.get()) {
        if (menus->uppershowcoinstext) menus->uppershowcoinstext->text = text;
        if (menus->tscreencoins) menus->tscreencoins->text = text;
    }
    if (auto* lobby = GameConnection::instance.get(); lobby && lobby->textontotalcoibns) lobby->textontotalcoibns->text = text;
}

} // namespace wickspin::game
