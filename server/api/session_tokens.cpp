/*
 * Issues random session tokens and finds their accounts again by digest, passing the store the
 * clock's time.
 */
#include "server/api/session_tokens.h"

#include "server/api/secrets.h"

namespace wickspin::api {

std::string SessionTokens::issue(store::AccountId account) {
    auto token = random_secret();
    const auto now = clock_.now_ms();
    store_.add_session(secret_digest(token), account, now, now + ttl_ms_);
    return token;
}

std::optional<store::AccountId> SessionTokens::account_of(const std::string& token) {
    // Issued tokens have 43 characters, so these cannot match and need no query.
    if (token.empty() || token.size() > 128) return std::nullopt;
    return store_.session_account(secret_digest(token), clock_.now_ms());
}

} // namespace wickspin::api
