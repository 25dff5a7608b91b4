/*
 * Turns a backend refusal of a tournament match into what the player sees. Both entry points do
 * nothing unless the answer is refused, then log its reason code and put its message in the loss
 * panel. A refused join also stops an undecided wheel and leaves the room, while a refused result
 * changes only the popup.
 */
#include "client/game/tournament/match_refusal.h"

#include "client/game/match/fortune_wheel_manager.h"
#include "client/game/match/ui_manager.h"
#include "client/game/platform/debug.h"
#include "client/game/platform/services.h"
#include "client/game/tournament/tournament_stage.h"

namespace wickspin::game {

namespace {
// The popup with the loss panel saying `text`, and only the way out.
void ShowRefusal(const std::string& text) {
    // With no UI manager or popup this returns quietly, and a refused join still goes on to leave
    // the room.
    auto* ui = UIManager::_instance.get();
    if (!ui || !ui->winlosspop) return;
    ui->winlosspop->SetActive(true);
    ui->PopupElement(UIManager::kWinPanel).SetActive(false);
    ui->PopupElement(UIManager::kLossPanel).SetActive(true);
    if (auto* label = ui->PanelText(UIManager::kLossPanel)) label->text = text;
    ui->PopupElement(UIManager::kExitElement).SetActive(true);
    ui->PopupElement(UIManager::kSemifinalWay).SetActive(false);
    ui->PopupElement(UIManager::kFinalWay).SetActive(false);
}

// An empty message still gives a whole sentence: "This match cannot be played: Refused".
std::string Reason(const StageAnswer& taken) { return taken.message.empty() ? std::string("Refused") : taken.message; }
} // namespace

void HeedJoinLeagueAnswer(const StageAnswer& taken) {
    if (!taken.refused || CurrentTournamentStage() == TournamentStage::None) return;
    Debug::LogError("the backend refused this match (" + taken.reason + "): " + taken.message);
    if (auto* wheel = FortuneWheelManager::_instance.get()) {
        // Decided or not, nothing played from here on would count.
        if (!wheel->matchDecided()) wheel->StopUndecided();
    }
    ShowRefusal("This match cannot be played: " + Reason(taken));
    if (Network().InRoom()) Network().LeaveRoom(true);
}

void HeedWinnerReportAnswer(const StageAnswer& taken) {
    // An "already_decided" refusal is dropped before the log and the popup, so whatever result is
    // on screen stays.
    if (!taken.refused || taken.reason == "already_decided") return;
    Debug::LogError("the backend refused this result (" + taken.reason + "): " + taken.message);
    ShowRefusal("Your result was not recorded: " + Reason(taken));
}

} // namespace wickspin::game
