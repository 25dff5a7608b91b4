/*
 * Shows the fixed message as soon as the dialog is enabled, then rewrites it with the daily gift's
 * due text once the status request finishes.
 */
#include "client/game/menu/out_of_coins_notice.h"

#include "client/engine/game_object.h"
#include "client/engine/text.h"

namespace wickspin::game {

namespace {
void SetMessage(engine::GameObject& dialog, const std::string& text) {
    auto* message = dialog.FindChild("Card") ? dialog.FindChild("Card")->FindChild("Message") : nullptr;
    if (auto* label = message ? message->GetComponent<engine::Text>() : nullptr) label->text = text;
}
} // namespace

void OutOfCoinsNotice::OnEnable() {
    SetMessage(gameObject(), kNeeds);
    StartCoroutine(Refresh());
}

engine::Routine OutOfCoinsNotice::Refresh() {
    co_await RequestGiftStatus(status_);
    const std::string due = GiftDueText(status_);
    // An empty due text leaves the fixed sentence alone, with no trailing space.
    SetMessage(gameObject(), due.empty() ? std::string(kNeeds) : std::string(kNeeds) + " " + due);
}

} // namespace wickspin::game
