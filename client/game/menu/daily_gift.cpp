/*
 * Finds out whether the daily coin gift is ready and claims it, in one of two ways: with an
 * account session the backend is asked, while a guest is answered from the device's clock and
 * preferences. Both ways fill the same GiftStatus, which GiftDueText turns into the line to show.
 * A status that is not known gives an empty line.
 */
#include "client/game/menu/daily_gift.h"

#include <chrono>
#include <optional>

#include "client/engine/engine.h"
#include "client/game/account/request_envelope.h"
#include "client/game/match/static_string.h"
#include "client/game/menu/wallet_display.h"
#include "client/game/platform/services.h"

namespace wickspin::game {

namespace {

constexpr std::int64_t kSecondsPerDay = 24 * 3600;
// The preference that remembers a guest's last gift day (days since the epoch, local time).
constexpr const char* kGuestGiftDayKey = "GuestGiftDay";

// Today's number in the device's local calendar, and the seconds left of it; none without a clock.
struct LocalDay {
    std::int64_t number = 0;
    std::int64_t seconds_left = 0;
};

std::optional<LocalDay> Today() {
    const LocalClock* clock = CurrentServices().local_clock;
    if (!clock) return std::nullopt;
    const auto now = clock->Now();
    const std::chrono::year_month_day date{std::chrono::year(now.year), std::chrono::month(static_cast<unsigned>(now.month)),
                                           std::chrono::day(static_cast<unsigned>(now.day))};
    const std::int64_t into_day = now.hour * 3600 + now.minute * 60 + now.second;
    // The number counts days from 1 January 1970, which is day 0. At 23:59:30 the day is 86370
    // seconds old, so 30 are left.
    return LocalDay{std::chrono::sys_days(date).time_since_epoch().count(), kSecondsPerDay - into_day};
}

// The wallet that every wallet answer of the backend carries, shown on the device.
void ReadWallet(const BackendAnswer& answer, GiftStatus& status) {
    status.known = true;
    status.wallet_coins = answer.Int({"wallet_coins"});
    ShowWallet(status.wallet_coins);
}

void GuestStatus(GiftStatus& status) {
    const auto today = Today();
    if (!today) return;
    auto& prefs = engine::Engine::Current().prefs();
    // A guest without a stored day has not claimed yet; otherwise the stored text must equal
    // today's number.
    const bool claimed_today =
        prefs.HasKey(kGuestGiftDayKey) && prefs.GetString(kGuestGiftDayKey) == std::to_string(today->number);
    status.known = true;
    status.coins = kGuestDailyGiftCoins;
    status.available = !claimed_today;
    status.next_in_seconds = claimed_today ? today->seconds_left : 0;
    // The stored coins come first; the game record stands in when none were stored.
    status.wallet_coins = prefs.HasKey("Coins") ? prefs.GetInt64("Coins") : StaticString::totalCoins;
}

} // namespace

engine::Routine RequestGiftStatus(GiftStatus& status) {
    // Reset first, so that a missing clock or answer leaves the status unknown. The caller's
    // object is written after the wait too, so it must outlive the routine.
    status = {};
    if (!CurrentServices().account_session) {
        GuestStatus(status);
        co_return;
    }
    std::optional<BackendAnswer> answer;
    co_await SendBackendRequest(CurrentServices().api_base_url + "wallet", {}, answer, true);
    if (!answer) co_return;
    ReadWallet(*answer, status);
    status.coins = static_cast<int>(answer->Int({"daily_gift", "coins"}));
    status.available = answer->Text({"daily_gift", "available"}) == "true";
    status.next_in_seconds = answer->Int({"daily_gift", "next_in_seconds"});
}

engine::Routine ClaimDailyGift(GiftStatus& status, bool& claimed) {
    claimed = false;
    if (!CurrentServices().account_session) {
        GuestStatus(status);
        if (!status.known || !status.available) co_return;
        engine::Engine::Current().prefs().SetString(kGuestGiftDayKey, std::to_string(Today()->number));
        ShowWallet(status.wallet_coins + status.coins);
        claimed = true;
        // Read again once the day is stored, so the status now says claimed and gives the seconds
        // left until midnight.
        GuestStatus(status);
        co_return;
    }
    std::optional<BackendAnswer> answer;
    co_await SendBackendRequest(CurrentServices().api_base_url + "daily_gift", {}, answer);
    if (!answer) {
        // Without an answer it is open whether the gift was given, so the status no longer claims
        // to know.
        status.known = false;
        co_return;
    }
    ReadWallet(*answer, status);
    claimed = answer->Text({"status"}) == "claimed";
    // An answer that gave nothing says 0 coins; the gift's size stays the one asked before.
    if (claimed) status.coins = static_cast<int>(answer->Int({"coins"}));
    status.available = false;
    status.next_in_seconds = answer->Int({"next_in_seconds"});
}

std::string GiftDueText(const GiftStatus& status) {
    if (!status.known) return {};
    if (status.available) return "Your daily gift of " + std::to_string(status.coins) + " coins is ready.";
    // Rounds up to whole minutes: 61 seconds give 2, and 3541 give 60, which is shown as 1 h 0
    // min. Zero seconds give 0, which the next line raises to 1.
    const long long minutes = (status.next_in_seconds + 59) / 60;
    if (minutes < 60) return "Next daily gift in " + std::to_string(std::max(1LL, minutes)) + " min.";
    return "Next daily gift in " + std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min.";
}

} // namespace wickspin::game
