/*
 * Issues, renews, resolves and ends session and device tokens. Each token is made here, its digest
 * goes to the store, and the plain text is returned to the caller, so a lost token cannot be
 * recovered. Issuing and renewing also trigger the occasional clean-up of ended rows.
 */
#include "server/api/session_tokens.h"

#include <spdlog/spdlog.h>

#include "server/api/secrets.h"
#include "server/common/terminal_text.h"
#include "server/store/sql_connection.h"

namespace wickspin::api {

namespace {
constexpr std::int64_t prune_every_ms = 60'000;
}

// Tokens from random_secret() have 43 characters, well within the limit. Refusing empty text lets
// end() skip a token that was not given.
bool plausible_token(const std::string& token) { return !token.empty() && token.size() <= 128; }

// Fills `tokens` with the plain text and returns the digests for the store. Without a device, the
// device digest stays empty and its expiry 0.
store::SessionIssue SessionTokens::fresh_issue(std::int64_t now, bool with_device, IssuedTokens& tokens) const {
    tokens.session_token = random_secret();
    store::SessionIssue issue{secret_digest(tokens.session_token), now + lifetimes_.session_ms, {}, 0, lifetimes_.per_account};
    if (with_device) {
        tokens.device_token = random_secret();
        issue.device_hash = secret_digest(tokens.device_token);
        issue.device_expires = now + lifetimes_.device_ms;
    }
    return issue;
}

IssuedTokens SessionTokens::issue(store::AccountId account, bool with_device) {
    const auto now = clock_.now_ms();
    prune_now_and_then(now);
    IssuedTokens tokens;
    store_.open_session(account, fresh_issue(now, with_device, tokens), now);
    return tokens;
}

std::optional<store::AccountId> SessionTokens::account_of(const std::string& token) {
    if (!plausible_token(token)) return std::nullopt;
    return store_.session_account(secret_digest(token), clock_.now_ms());
}

std::optional<std::pair<store::Account, IssuedTokens>> SessionTokens::renew(const std::string& device_token) {
    if (!plausible_token(device_token)) return std::nullopt;
    const auto now = clock_.now_ms();
    prune_now_and_then(now);
    IssuedTokens tokens;
    // The replacement tokens are made before the store has judged the old one; if it matches no
    // account they are simply dropped.
    auto account = store_.renew_device(secret_digest(device_token), fresh_issue(now, true, tokens), now);
    if (!account) return std::nullopt;
    return std::pair{std::move(*account), std::move(tokens)};
}

void SessionTokens::end(const std::string& session_token, const std::string& device_token) {
    if (plausible_token(session_token)) store_.end_session(secret_digest(session_token));
    if (plausible_token(device_token)) store_.end_device(secret_digest(device_token));
}

int SessionTokens::end_all(store::AccountId account) { return store_.end_account_sessions(account); }

void SessionTokens::prune_now_and_then(std::int64_t now) {
    auto last = last_prune_ms_.load();
    // With the last prune at 100000, a call at 150000 returns and one at 160000 goes on. Of
    // several threads arriving together, the exchange lets one through. The time is claimed before
    // pruning, so a failed prune also waits a minute.
    if (now - last < prune_every_ms || !last_prune_ms_.compare_exchange_strong(last, now)) return;
    try {
        const auto pruned = store_.prune(now);
        if (pruned.sessions + pruned.devices + pruned.resets > 0) {
            spdlog::info("sessions event=pruned sessions={} devices={} resets={}", pruned.sessions, pruned.devices,
                         pruned.resets);
        }
    } catch (const store::StoreError& error) {
        // The next prune takes them; the sign-in it rode on goes on.
        spdlog::warn("sessions event=prune_failed reason={}", server::log_value(error.what()));
    }
}

} // namespace wickspin::api
