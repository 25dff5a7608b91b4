#include "client/app/auto_player.h"

#include "client/engine/button.h"
#include "client/engine/text_input.h"
#include "client/game/match/ui_manager.h"
#include "client/game/platform/services.h"

namespace wickspin::app {

AutoPlayer::AutoPlayer(engine::Engine& engine, const std::vector<std::string>& controls, double reaction_seconds)
    : engine_(engine), reaction_seconds_(reaction_seconds) {
    for (const auto& name : controls) controls_.push_back(Control{name, {}, 0, false, 0, false});
}

void AutoPlayer::Act() {
    // Set once and kept, so Finished counts from the first sight of the verdict even if the popup
    // closes later.
    if (verdict_since_ < 0 && Verdict()) verdict_since_ = engine_.time();
    // What this player does by the clock: a clock that leaves out idle frames keeps these.
    if (verdict_since_ >= 0) engine_.RequestFrameAt(verdict_since_ + kStayAfterVerdict);
    if (next_form_ < forms_.size() && !forms_lead_to_.empty()) {
        auto* reached = engine_.Find(forms_lead_to_);
        // Moving the index to the end drops the remaining forms for good, even if the target
        // screen hides again.
        if (reached && reached->activeInHierarchy()) next_form_ = forms_.size();
    }
    if (next_form_ < forms_.size()) {
        const auto& step = forms_[next_form_];
        auto* screen = engine_.Find(step.screen);
        auto* cover = step.waits_for_hidden.empty() ? nullptr : engine_.Find(step.waits_for_hidden);
        if (!screen || !screen->activeInHierarchy() || (cover && cover->activeInHierarchy())) {
            // Losing sight of the form restarts the look: it must then show for the full reaction
            // time again. A cover that cannot be found does not block.
            form_seen_since_ = -1;
            return;
        }
        if (form_seen_since_ < 0) form_seen_since_ = engine_.time();
        if (engine_.time() - form_seen_since_ < reaction_seconds_) {
            engine_.RequestFrameAt(form_seen_since_ + reaction_seconds_);
            return;
        }
        for (const auto& [field, text] : step.fields) {
            auto* object = screen->FindChild(field);
            if (auto* input = object ? object->GetComponent<engine::TextInput>() : nullptr) {
                // A refused press leaves the step current, so the next call fills the fields
                // again; clearing them first starts each try from empty.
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
    for (auto& control : controls_) {
        engine::Button* button = Find(control);
        if (!button || !button->gameObject().activeInHierarchy() || !button->interactable) {
            // Hiding or disabling a button ends its offer, which is what allows another press when
            // it comes back.
            control.offered = false;
            continue;
        }
        if (!control.offered) {
            control.offered = true;
            control.since = engine_.time();
            control.pressed = false;
        }
        if (control.pressed) continue;
        if (engine_.time() - control.since >= reaction_seconds_) {
            // Offered at 10 with a reaction of 1 second, it is pressed from 11 on. A refused press
            // leaves this false, so the next call tries again.
            control.pressed = button->Press();
        } else {
            engine_.RequestFrameAt(control.since + reaction_seconds_);
        }
    }
}

engine::Button* AutoPlayer::Find(Control& control) const {
    // Looked up again only when the tree has changed since.
    if (control.found_at != engine_.treeRevision()) {
        auto* object = engine_.Find(control.name);
        // A failed lookup is remembered too, until the tree's revision changes.
        control.button = object ? object->GetComponent<engine::Button>() : nullptr;
        control.found_at = engine_.treeRevision();
    }
    return control.button.get();
}

bool AutoPlayer::Finished() const {
    if (verdict_since_ < 0) return false;
    const auto* network = game::CurrentServices().multiplayer;
    // Without a network, outside a room or alone in it, there is nobody to wait for, and the
    // verdict alone finishes the match.
    const bool opponent_there = network && network->InRoom() && network->PlayerList().size() > 1;
    return !opponent_there || engine_.time() - verdict_since_ >= kStayAfterVerdict;
}

} // namespace wickspin::app
