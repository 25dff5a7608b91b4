/*
 * Brings the lobby up to date when a player's networked object starts, then works out the
 * opponent's user id. The lobby is reached through GameConnection::instance and the room through
 * Network(). The opponent's name is first written into the lobby and then read back from it for
 * the lookup, so the name must be set before the lookup runs.
 */
#include "client/game/online/player_manager.h"

#include <algorithm>

#include "client/engine/engine.h"
#include "client/engine/text.h"
#include "client/game/match/static_string.h"
#include "client/game/menu/start_script_controller.h"
#include "client/game/online/game_connection.h"
#include "client/game/platform/debug.h"
#include "client/game/platform/services.h"

namespace wickspin::game {

thread_local engine::Ref<PlayerManager> PlayerManager::instance;

void PlayerManager::Awake() {
    // The first object to wake takes the slot, and a later one leaves it alone while it is set.
    if (!instance) instance = this;
    engine().DontDestroyOnLoad(gameObject());
}

void PlayerManager::Start() {
    auto* lobby = GameConnection::instance.get();
    if (!lobby) return;
    if (mine_) {
        if (lobby->MyPlayerPanel && lobby->MyPlayerPanel->childCount() > 0) {
            if (auto* label = lobby->MyPlayerPanel->GetChild(0).GetComponentInChildren<engine::Text>())
                label->text = Network().NickName();
        }
        if (lobby->loaderobject) lobby->loaderobject->SetActive(true);
    }
    const auto players = Network().PlayerList();
    if (players.size() == 2) {
        GameConnection::computermode = computer::None;
        // Both players are here: this lobby waits no longer for an opponent; its countdown panel keeps
        // the last count it showed.
        lobby->StopOpponentCountdown();
        // The loader is hidden for both roles first; the master client then shows it again with a
        // new text, because the other player is the one who gets the start button.
        if (lobby->loaderobject) lobby->loaderobject->SetActive(false);
        if (Network().IsMasterClient()) {
            if (lobby->loaderobject) lobby->loaderobject->SetActive(true);
            lobby->SetLoaderText("Player Connected !..Wait for opponent player to start the match");
            // This relies on the list holding the master client at index 0: the master reads index
            // 1 as its opponent, the other player index 0.
            lobby->SetOpponentName(players[1].NickName);
        } else {
            if (lobby->Connectbutton) lobby->Connectbutton->SetActive(true);
            lobby->SetOpponentName(players[0].NickName);
        }
    }
    if (Network().IsMasterClient()) {
        GetOpponentIDNonMasterClient();
    } else {
        GetOpponentIDforNonMasterClient();
    }
}

void PlayerManager::GetOpponentIDNonMasterClient() { IdentifyOpponent(); }
void PlayerManager::GetOpponentIDforNonMasterClient() { IdentifyOpponent(); }

// Names and userid are parallel lists: a name found at index 1 gives userid[1]. With duplicate
// names the first one wins. An unknown name, or an index past the end of a shorter userid list,
// leaves the former opponent id in place.
void PlayerManager::IdentifyOpponent() {
    auto* lobby = GameConnection::instance.get();
    if (!lobby) return;
    const std::string name = lobby->OpponentName();
    const auto& names = StartScriptController::Names;
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) return;
    const auto index = static_cast<std::size_t>(it - names.begin());
    if (index >= StartScriptController::userid.size()) return;
    StaticString::OpponentPlayerID = StartScriptController::userid[index];
    Debug::LogError("Opponent plAyer ID is " + StaticString::OpponentPlayerID + "   and Name is " + names[index]);
}

} // namespace wickspin::game
