#pragma once

#include <mutex>

#include "server/api/sign_in_limits.h"
#include "server/store/count_window_store.h"

namespace wickspin::api {

// The sign-in limits kept in the database, so that every api node on it counts the same attempts:
// one count window per key, its row locked while an attempt is judged and its slots taken, so
// parallel attempts on any nodes cannot check more passwords than the limits allow.
//
// A settlement the database cannot take (it went away after the password was checked) is logged and
// left: the slot then counts as an attempt until its window ends. So is the slot of a node that
// died while checking.
class DatabaseSignInLimits final : public SignInLimits {
public:
    DatabaseSignInLimits(store::CountWindowStore& store, const SignInLimitSettings& limits) : store_(store), limits_(limits) {}
    // Throws store::StoreError when the database fails: the attempt is then neither allowed nor counted.
    AttemptDecision take_attempt(const std::string& account, const std::string& address, std::int64_t now_ms) override;
    void failed(const std::string& account, const std::string& address, const AttemptDecision& taken) override;
    void signed_in(const std::string& account, const std::string& address, const AttemptDecision& taken) override;
    void give_back(const std::string& account, const std::string& address, const AttemptDecision& taken) override;
    void set_limits(const SignInLimitSettings& limits) override;
    int lift_lockout(const std::string& account, std::int64_t now_ms) override;

private:
    enum class Settle { keep_failure, take_back, forgive };
    // Settles the attempt `taken` on each key, the pair by `pair` and the others by `others`.
    void settle(const std::string& account, const std::string& address, const AttemptDecision& taken, Settle pair, Settle others);

    SignInLimitSettings limits() const;

    store::CountWindowStore& store_;
    mutable std::mutex mutex_;
    SignInLimitSettings limits_;
};

} // namespace wickspin::api
