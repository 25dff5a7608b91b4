#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "server/api/clock.h"
#include "server/store/store.h"

namespace wickspin::api {

// How long what a sign-in hands out lasts, and how much of it an account keeps.
struct SessionLifetimes {
    std::int64_t session_ms = 30LL * 24 * 3600 * 1000;
    std::int64_t device_ms = 90LL * 24 * 3600 * 1000;
    int per_account = 20; // live sessions, and devices, an account keeps: the newest
};

// What a sign-in hands out: the session token, and the device token when the device is to sign in
// again by itself (empty otherwise).
struct IssuedTokens {
    std::string session_token;
    std::string device_token;
};

// Session tokens handed out at sign-in, and the device tokens that sign a device in again without
// its password; the store keeps only their digests. Now and then (once a minute) the rows that
// ended (expired sessions and devices, used or expired reset links) are deleted.
class SessionTokens {
public:
    SessionTokens(store::Store& store, const Clock& clock, SessionLifetimes lifetimes)
        : store_(store), clock_(clock), lifetimes_(lifetimes) {}

    IssuedTokens issue(store::AccountId account, bool with_device);
    std::optional<store::AccountId> account_of(const std::string& token);
    // A device signed in again by its token: its account, with a new session and the device's next
    // token (the one given works no more). nullopt for a token that signs nobody in.
    std::optional<std::pair<store::Account, IssuedTokens>> renew(const std::string& device_token);
    // A logout: ends the session and the device named (either may be empty); the device's other
    // sessions end with it.
    void end(const std::string& session_token, const std::string& device_token);
    // Ends every session and device of the account ("log out everywhere", an operator's action);
    // answers how many ended.
    int end_all(store::AccountId account);

private:
    store::SessionIssue fresh_issue(std::int64_t now, bool with_device, IssuedTokens& tokens) const;
    void prune_now_and_then(std::int64_t now);

    store::Store& store_;
    const Clock& clock_;
    SessionLifetimes lifetimes_;
    std::atomic<std::int64_t> last_prune_ms_{0};
};

// Whether `token` could be one this backend handed out (length only): longer text is never looked up.
bool plausible_token(const std::string& token);

} // namespace wickspin::api
