#pragma once

#include "client/engine/component.h"
#include "client/engine/ref.h"
#include "client/engine/routine.h"
#include "client/engine/text.h"
#include "client/game/menu/daily_gift.h"

namespace wickspin::game {

// The shop dialog's content: the wallet, the daily gift with its claim button and the time to the
// next one, and the coin packs (not on sale: no payment provider is reachable).
class ShopPanel : public engine::CloneableComponent<ShopPanel> {
public:
    static constexpr const char* kWalletLabel = "WalletText";
    static constexpr const char* kGiftLabel = "Message";
    static constexpr const char* kClaimButton = "ClaimGiftButton";
    static constexpr const char* kResultLabel = "ShopMessage";

    void OnEnable() override;
    void Update(double delta_seconds) override;
    void Claim();

private:
    engine::Routine Refresh();
    engine::Routine ClaimRoutine();
    void Show();
    void Say(const std::string& text);

    GiftStatus status_;
    double seconds_to_next_ = 0;
    bool busy_ = false;
};

} // namespace wickspin::game
