/*
 * Turns a game mode choice into the next screen: the random match checks the wallet, then joins a
 * room or opens the out-of-coins dialog, while other choices open the tournament screen. Each
 * controller that wakes replaces the shared instance, and the tournament branch shows the screen
 * of that instance.
 */
#include "client/game/menu/start_script_controller.h"

#include "client/engine/engine.h"
#include "client/game/match/match_stake.h"
#include "client/game/match/static_string.h"
#include "client/game/online/login_manager.h"

namespace wickspin::game {

thread_local engine::Ref<StartScriptController> StartScriptController::instance;
thread_local GameMode StartScriptController::gameType = GameMode::None;
thread_local std::vector<std::string> StartScriptController::userid;
thread_local std::vector<std::string> StartScriptController::Names;

void StartScriptController::Awake() { instance = this; }

void StartScriptController::SetChildLabel(engine::GameObject& screen, std::size_t child, const std::string& text) {
    // A position past the last child, or a child without a label, leaves the screen as it is.
    if (child >= screen.childCount()) return;
    if (auto* label = screen.GetChild(child).GetComponentInChildren<engine::Text>()) label->text = text;
}

void StartScriptController::SelectMode(int index) {
    if (index == 0) {
        // Set before the wallet check, so the mode reads RandomMode even when too few coins stop
        // the join.
        gameType = GameMode::RandomMode;
        if (secondscreen) secondscreen->SetActive(false);
        if (AffordsRandomMatch(StaticString::totalCoins)) {
            if (auto* manager = LoginManager::_instance.get()) manager->RandomRoomjoined();
        } else if (insufficiantcoindiag) {
            insufficiantcoindiag->SetActive(true);
        }
        return;
    }
    gameType = GameMode::TournamentMode;
    if (auto* controller = instance.get(); controller && controller->tournamentScreen)
        controller->tournamentScreen->SetActive(true);
}

void StartScriptController::ShowProfileDiagOnGameModeScreen() {
    if (!_showProfilediag || !_parents) return;
    engine().Instantiate(*_showProfilediag, *_parents).SetActive(true);
}

engine::Routine StartScriptController::MoveToLoginScreen() {
    if (firstscreen) firstscreen->SetActive(true);
    co_await engine::WaitForSeconds(3);
    // Checked again because the screen may have gone away during the three-second wait.
    if (firstscreen) firstscreen->SetActive(false);
}

} // namespace wickspin::game
