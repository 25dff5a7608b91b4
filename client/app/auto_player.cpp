#include "client/app/auto_player.h"

#include "client/engine/button.h"
#include "client/engine/text_input.h"
#include "client/game/match/ui_manager.h"
#include "client/game/platform/services.h"

namespace wickspin::app {

void AutoPlayer::Act() {
    if (verdict_since_ < 0 && Verdict()) verdict_since_ = engine_.time();
    if (next_form_ < forms_.size() && !forms_lead_to_.empty()) {
        auto* reached = engine_.Find(forms_lead_to_);
        if (reached && reached->activeInHierarchy()) next_form_ = forms_.size();
    }
    if (next_form_ < forms_.size()) {
        const auto& step = forms_[next_form_];
        auto* screen = engine_.Find(step.screen);
        auto* cover = step.waits_for_hidden.empty() ? nullptr : engine_.Find(step.waits_for_hidden);
        if (!screen || !screen->activeInHierarchy() || (cover && cover->activeInHierarchy())) {
            form_seen_since_ = -1;
            return;
        }
        if (form_seen_since_ < 0) form_seen_since_ = engine_.time();
        if (engine_.time() - form_seen_since_ < reaction_seconds_) return;
        for (const auto& [field, text] : step.fields) {
            auto* object = screen->FindChild(field);
            if (auto* input = object ? object->GetComponent<engine::TextInput>() : nullptr) {
                input->text.clear();
                input->Type(text);
            }
        }
        auto* object = screen->FindChild(step.press);
        if (auto* button = object ? object->GetComponent<engine::Button>() : nullptr; button && button->Press()) {
            ++next_form_;
            form_seen_since_ = -1;
        }
        return;
    }
    if (ready_ && !ready_()) return;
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

std::optional<std::string> ShownVerdict() {
    auto* ui = game::UIManager::_instance.get();
    if (!ui || !ui->winlosspop || !ui->winlosspop->activeSelf()) return std::nullopt;
    if (ui->PopupElement(game::UIManager::kWinPanel).activeSelf()) return "win";
    if (ui->PopupElement(game::UIManager::kLossPanel).activeSelf()) return "loss";
    return std::nullopt;
}

bool AutoPlayer::Finished() const {
    if (verdict_since_ < 0) return false;
    const auto* network = game::CurrentServices().multiplayer;
    const bool opponent_there = network && network->InRoom() && network->PlayerList().size() > 1;
    return !opponent_there || engine_.time() - verdict_since_ >= kStayAfterVerdict;
}

} // namespace wickspin::app
