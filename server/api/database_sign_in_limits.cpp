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

KeyCount count_of(const store::CountWindow& window, std::int64_t now_ms) {
    if (!window.is_open(now_ms)) return {};
    return {window.events, std::max(0, window.events - window.pending), window.ends_ms - now_ms};
}

} // namespace

SignInLimitSettings DatabaseSignInLimits::limits() const {
    std::lock_guard lock(mutex_);
    return limits_;
}

void DatabaseSignInLimits::set_limits(const SignInLimitSettings& limits) {
    std::lock_guard lock(mutex_);
    const auto window_ms = limits_.window_ms;
    limits_ = limits;
    limits_.window_ms = window_ms;
}

int DatabaseSignInLimits::lift_lockout(const std::string& account, std::int64_t now_ms) {
    int lifted = 0;
    store_.change_count_windows({"signin account " + account}, now_ms, [&lifted](std::vector<store::CountWindow>& windows) {
        // The failures go; attempts still being checked stay counted, as a sign-in forgives.
        if (windows[0].events > windows[0].pending) ++lifted;
        windows[0].events = windows[0].pending;
    });
    // Pair keys are "signin pair ADDRESS ACCOUNT", and address groups hold no space.
    return lifted + store_.forget_count_windows("signin pair ", " " + account);
}

AttemptDecision DatabaseSignInLimits::take_attempt(const std::string& account, const std::string& address, std::int64_t now_ms) {
    AttemptDecision decision;
    const auto limits_now = limits();
    store_.change_count_windows(keys_of(account, address), now_ms, [&](std::vector<store::CountWindow>& windows) {
        // While this attempt waited for the rows, an attempt read later (on another node, say) may
        // have opened a window that starts after this one's time: it is the window in force, so the
        // attempt is judged and counted at its start rather than opening another over it.
        auto at = now_ms;
        for (const auto& window : windows) {
            if (window.events > 0 && window.start_ms > at && window.start_ms <= now_ms + limits_now.window_ms)
                at = window.start_ms;
        }
        decision = judge_attempt(limits_now, count_of(windows[0], at), count_of(windows[1], at), count_of(windows[2], at));
        decision.taken_ms = at;
        if (!decision.allowed) return;
        for (std::size_t i = 0; i < windows.size(); ++i) {
            if (i == 1 && !decision.on_address) continue;
            auto& window = windows[i];
            if (!window.is_open(at)) window = {window.key, at, at + limits_now.window_ms, 0, 0};
            ++window.events;
            ++window.pending;
        }
    });
    return decision;
}

void DatabaseSignInLimits::failed(const std::string& account, const std::string& address, const AttemptDecision& taken) {
    settle(account, address, taken, Settle::keep_failure, Settle::keep_failure);
}

void DatabaseSignInLimits::signed_in(const std::string& account, const std::string& address, const AttemptDecision& taken) {
    settle(account, address, taken, Settle::forgive, Settle::take_back);
}

void DatabaseSignInLimits::give_back(const std::string& account, const std::string& address, const AttemptDecision& taken) {
    settle(account, address, taken, Settle::take_back, Settle::take_back);
}

void DatabaseSignInLimits::settle(const std::string& account, const std::string& address, const AttemptDecision& taken,
                                  Settle pair, Settle others) {
    const auto taken_ms = taken.taken_ms;
    try {
        store_.change_count_windows(keys_of(account, address), taken_ms, [&](std::vector<store::CountWindow>& windows) {
            // A parallel attempt on the same account that failed first holds the account's slot on the address.
            const bool counted_already = windows[0].is_open(taken_ms) && windows[0].events > windows[0].pending;
            for (std::size_t i = 0; i < windows.size(); ++i) {
                if (i == 1 && !taken.on_address) continue;
                auto& window = windows[i];
                // A window that ended since the attempt holds nothing of it any more.
                if (!window.is_open(taken_ms)) continue;
                --window.pending;
                auto how = i == 0 ? pair : others;
                if (i == 1 && how == Settle::keep_failure && counted_already) how = Settle::take_back;
                switch (how) {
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

} // namespace wickspin::api
