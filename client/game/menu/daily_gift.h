#pragma once

#include <cstdint>
#include <string>

#include "client/engine/routine.h"

namespace wickspin::game {

// Where a player's daily gift of coins stands. A signed-in player's gift and wallet are the
// backend's; a guest's are kept on the device, with the same gift once per local day.
struct GiftStatus {
    bool known = false;            // false: the backend could not be asked
    bool available = false;        // a claim now gives the gift
    int coins = 0;                 // the gift's size
    long long next_in_seconds = 0; // until a claim can next succeed (0 while available)
    std::int64_t wallet_coins = 0;
};

// Fills `status`; an account's comes from the backend, a guest's from the device.
engine::Routine RequestGiftStatus(GiftStatus& status);
// Claims the gift; `claimed` says whether coins were given. Updates `status` and the wallet shown.
engine::Routine ClaimDailyGift(GiftStatus& status, bool& claimed);

// "Your daily gift of 300 coins is ready." or "Next daily gift in 5 h 12 min."; empty when unknown.
std::string GiftDueText(const GiftStatus& status);

// The coins a guest's daily gift gives, the same as a new backend's.
inline constexpr int kGuestDailyGiftCoins = 300;

} // namespace wickspin::game
