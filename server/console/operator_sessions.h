#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/api/clock.h"
#include "server/api/rate_limiter.h"
#include "server/api/secrets.h"
#include "server/store/operator_store.h"

namespace wickspin::console {

// The console's sign-in: an operator's name and password (argon2id, as `admin operators add` kept
// it), a session of its own (a cookie's token, of which the store keeps a digest), never a
// player's. Guesses are limited per name and per address.
class OperatorSessions {
public:
    enum class Outcome { signed_in, refused, limited };
    struct SignIn {
        Outcome outcome = Outcome::refused;
        std::string token; // when signed in
    };

    OperatorSessions(store::OperatorStore& store, const api::Clock& clock, const api::PasswordHasher& hasher,
                     std::int64_t ttl_ms);

    // Blocks on argon2id and the store.
    SignIn sign_in(const std::string& name, const std::string& password, const std::string& address);
    std::optional<store::Operator> operator_of(const std::string& token);
    void sign_out(const std::string& token);

    // What every form of a session carries back: derived from the session's token, which a page
    // of another site can neither read nor guess, so a form it posts is refused.
    static std::string form_token(const std::string& session_token);

private:
    store::OperatorStore& store_;
    const api::Clock& clock_;
    const api::PasswordHasher& hasher_;
    std::int64_t ttl_ms_;
    api::RateLimiter by_name_;
    api::RateLimiter by_address_;
};

} // namespace wickspin::console
