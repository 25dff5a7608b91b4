/*
 * Keeps the shop dialog in step with the daily gift: enabling it or letting the countdown run out
 * asks for the status, a claim asks for the coins, and both coroutines end by redrawing the labels
 * and the button from the same status. A busy flag spans each request; while it is set, Claim does
 * nothing and the countdown stands still.
 */
#include "client/game/menu/shop_panel.h"

#include "client/engine/button.h"
#include "client/engine/game_object.h"
#include "client/game/match/static_string.h"

namespace wickspin::game {

namespace {

// Depth-first search that includes the root itself; the first match in child order wins, and null
// means no object has the name.
engine::GameObject* Named(engine::GameObject& root, const char* name) {
    if (root.name() == name) return &root;
    for (const auto& child : root.children()) {
        if (auto* found = Named(*child, name)) return found;
    }
    return nullptr;
}

engine::Text* LabelOf(engine::GameObject& root, const char* name) {
    auto* object = Named(root, name);
    return object ? object->GetComponentInChildren<engine::Text>() : nullptr;
}

constexpr const char* kUnreachable = "The shop cannot reach the server. Try again later.";

} // namespace

void ShopPanel::OnEnable() {
    Say("");
    StartCoroutine(Refresh());
}

void ShopPanel::Update(double delta_seconds) {
    if (!status_.known || status_.available || busy_) return;
    // Whole minutes before the step, compared again below so that the labels are rewritten only
    // when the minute changes: going from 120.0 to 119.9 seconds drops the count from 2 to 1.
    const auto before = static_cast<long long>(seconds_to_next_ / 60);
    seconds_to_next_ -= delta_seconds;
    if (seconds_to_next_ <= 0) {
        StartCoroutine(Refresh());
        return;
    }
    if (static_cast<long long>(seconds_to_next_ / 60) != before) {
        status_.next_in_seconds = static_cast<long long>(seconds_to_next_);
        Show();
    }
}

void ShopPanel::Claim() {
    if (busy_ || !status_.available) return;
    StartCoroutine(ClaimRoutine());
}

engine::Routine ShopPanel::Refresh() {
    busy_ = true;
    co_await RequestGiftStatus(status_);
    busy_ = false;
    // The status gives whole seconds; they restart the fractional countdown that Update lowers.
    seconds_to_next_ = static_cast<double>(status_.next_in_seconds);
    if (!status_.known) Say(kUnreachable);
    Show();
}

engine::Routine ShopPanel::ClaimRoutine() {
    busy_ = true;
    bool claimed = false;
    co_await ClaimDailyGift(status_, claimed);
    busy_ = false;
    seconds_to_next_ = static_cast<double>(status_.next_in_seconds);
    if (!status_.known) {
        Say(kUnreachable);
    } else {
        Say(claimed ? "+" + std::to_string(status_.coins) + " coins!" : "Today's gift was already claimed.");
    }
    Show();
}

void ShopPanel::Show() {
    auto& root = gameObject();
    if (auto* wallet = LabelOf(root, kWalletLabel)) wallet->text = "Your coins: " + std::to_string(StaticString::totalCoins);
    if (auto* gift = LabelOf(root, kGiftLabel)) gift->text = GiftDueText(status_);
    if (auto* object = Named(root, kClaimButton)) {
        if (auto* button = object->GetComponent<engine::Button>()) {
            // An unknown status keeps the button off, whatever its available flag holds.
            button->interactable = status_.known && status_.available;
            // A gift already claimed shows its button faded, as the wheel's spin button does.
            button->tint = button->interactable ? engine::Color{255, 255, 255, 255} : engine::Color{255, 255, 255, 120};
        }
    }
}

void ShopPanel::Say(const std::string& text) {
    if (auto* label = LabelOf(gameObject(), kResultLabel)) label->text = text;
}

} // namespace wickspin::game
