#include "server/api/database_sign_in_limits.h"

#include <spdlog/spdlog.h>

#include "server/common/terminal_text.h"
#include "server/store/sql_connection.h"

namespace wickspin::api {

namespace {

// The three keys of an attempt, in the order the windows are handed to the change: pair, address, account.
std::vector<std::string> keys_of(const std::string& account, const std::string& address) {
    return {"signin pair " + pair_key(account, address), "signin address " + address, "signin account " + account};
}

bool is_open(const store::CountWindow& window, std::int64_t window_ms, std::int64_t at_ms) {
    return window.events > 0 && window.start_ms <= at_ms && at_ms - window.start_ms < window_ms;
}

KeyCount count_of(const store::CountWindow& window, std::int64_t window_ms, std::int64_t now_ms) {
    if (!is_open(window, window_ms, now_ms)) return {};
    return {window.events, std::max(0, window.events - window.pending), window.start_ms + window_ms - now_ms};
}

} // namespace

AttemptDecision DatabaseSignInLimits::take_attempt(const std::string& account, const std::string& address, std::int64_t now_ms) {
    forget_ended_windows(now_ms);
    AttemptDecision decision;
    store_.change_count_windows(keys_of(account, address), [&](std::vector<store::CountWindow>& windows) {
        decision =
            judge_attempt(limits_, count_of(windows[0], limits_.window_ms, now_ms),
                          count_of(windows[1], limits_.window_ms, now_ms), count_of(windows[2], limits_.window_ms, now_ms));
        if (!decision.allowed) return;
        for (auto& window : windows) {
            if (!is_open(window, limits_.window_ms, now_ms)) window = {window.key, now_ms, 0, 0};
            ++window.events;
            ++window.pending;
        }
    });
    return decision;
}

void DatabaseSignInLimits::failed(const std::string& account, const std::string& address, std::int64_t now_ms) {
    settle(account, address, now_ms, Settle::keep_failure, Settle::keep_failure);
}

void DatabaseSignInLimits::signed_in(const std::string& account, const std::string& address, std::int64_t now_ms) {
    settle(account, address, now_ms, Settle::forgive, Settle::take_back);
}

void DatabaseSignInLimits::give_back(const std::string& account, const std::string& address, std::int64_t now_ms) {
    settle(account, address, now_ms, Settle::take_back, Settle::take_back);
}

void DatabaseSignInLimits::settle(const std::string& account, const std::string& address, std::int64_t taken_ms, Settle pair,
                                  Settle others) {
    try {
        store_.change_count_windows(keys_of(account, address), [&](std::vector<store::CountWindow>& windows) {
            for (std::size_t i = 0; i < windows.size(); ++i) {
                auto& window = windows[i];
                // A window that ended since the attempt holds nothing of it any more.
                if (!is_open(window, limits_.window_ms, taken_ms)) continue;
                --window.pending;
                switch (i == 0 ? pair : others) {
                case Settle::keep_failure:
                    break;
                case Settle::take_back:
                    --window.events;
                    break;
                case Settle::forgive:
                    // The failures go; attempts of others still being checked stay counted.
                    window.events = window.pending;
                    break;
                }
            }
        });
    } catch (const store::StoreError& error) {
        spdlog::warn("signin event=limits_not_settled reason={}", server::log_value(error.what()));
    }
}

// Ended windows are dropped now and then (once per window on each node), so keys from a spray of
// addresses or e-mails do not pile up.
void DatabaseSignInLimits::forget_ended_windows(std::int64_t now_ms) {
    auto last = last_sweep_ms_.load();
    if (now_ms - last < limits_.window_ms || !last_sweep_ms_.compare_exchange_strong(last, now_ms)) return;
    store_.forget_count_windows(now_ms - limits_.window_ms);
}

} // namespace wickspin::api
