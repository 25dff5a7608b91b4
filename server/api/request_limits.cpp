/*
 * Decides whether a request fits its limits, and counts it, within one change of the count
 * windows. A request has up to three counts: its address, the address with the account, and the
 * account from everywhere. It is counted under all of them or, when refused, under none.
 */
#include "server/api/request_limits.h"

#include <algorithm>

namespace wickspin::api {

namespace {
// A window that has ended counts as empty, whatever number it still holds.
int events(const store::CountWindow& window, std::int64_t now_ms) { return window.is_open(now_ms) ? window.events : 0; }
std::int64_t remaining_ms(const store::CountWindow& window, std::int64_t now_ms) {
    return window.is_open(now_ms) ? window.ends_ms - now_ms : 0;
}
} // namespace

LimitVerdict RequestLimits::take(const std::string& address, const std::string& account, std::int64_t now_ms) {
    // With per_account_address at 0 the account is ignored altogether, per_account included.
    const bool by_account = !account.empty() && settings_.per_account_address > 0;
    // The order matters: the callback finds the address at 0, the pair at 1 and the account at 2.
    std::vector<std::string> keys{kind_ + " address " + address};
    if (by_account) {
        keys.push_back(kind_ + " pair " + address + " " + account);
        keys.push_back(kind_ + " account " + account);
    }
    LimitVerdict verdict;
    windows_.change_count_windows(keys, now_ms, [&](std::vector<store::CountWindow>& windows) {
        // When several limits hold, the request waits for the last of them.
        const auto refuse = [&verdict](std::string_view limit, std::int64_t wait_ms) {
            if (verdict.allowed || wait_ms > verdict.retry_after_ms) verdict = {false, limit, wait_ms};
        };
        if (events(windows[0], now_ms) >= settings_.per_address) refuse("address", remaining_ms(windows[0], now_ms));
        if (by_account) {
            const auto& pair = windows[1];
            const auto& named = windows[2];
            // An account asked for from everywhere still lets every address ask once per window:
            // the owner, on an address of their own, gets theirs.
            const bool crowded = settings_.per_account > 0 && events(named, now_ms) >= settings_.per_account;
            // With per_account_address 3 and a crowded account, an address that has asked once is
            // refused as "account". It waits for whichever ends first: its own window, which gives
            // it a new turn, or the account's, which restores the limit of 3.
            const int pair_limit = crowded ? 1 : settings_.per_account_address;
            if (events(pair, now_ms) >= pair_limit) {
                refuse(events(pair, now_ms) >= settings_.per_account_address ? "account_address" : "account",
                       events(pair, now_ms) >= settings_.per_account_address
                           ? remaining_ms(pair, now_ms)
                           : std::min(remaining_ms(pair, now_ms), remaining_ms(named, now_ms)));
            }
        }
        // Refused requests leave the windows untouched, so retrying does not prolong the wait.
        if (!verdict.allowed) return;
        for (auto& window : windows) {
            // A window starts at its first counted request, not at a fixed clock time.
            if (!window.is_open(now_ms)) window = {window.key, now_ms, now_ms + settings_.window_ms, 0, 0};
            ++window.events;
        }
    });
    return verdict;
}

int RequestLimits::lift(const std::string& account, std::int64_t now_ms) {
    int lifted = 0;
    windows_.change_count_windows({kind_ + " account " + account}, now_ms, [&](std::vector<store::CountWindow>& windows) {
        if (windows[0].is_open(now_ms)) ++lifted;
        windows[0].events = 0;
    });
    // Pair keys are "KIND pair ADDRESS ACCOUNT", and address groups hold no space.
    return lifted + windows_.forget_count_windows(kind_ + " pair ", " " + account);
}

// 1,000 ms gives 1 and 1,001 ms gives 2, so a client does not return too early; 0 is raised to 1.
std::int64_t retry_after_seconds(std::int64_t wait_ms) { return std::max<std::int64_t>(1, (wait_ms + 999) / 1000); }

} // namespace wickspin::api
