/*
 * Trades a name and password for a random token, and later turns that token back into its
 * operator. The store is given only the token's digest, so sign-in, lookup and sign-out each hash
 * the token and meet on the same value. Both limiters are asked before the store or the hasher
 * does any work.
 */
#include "server/console/operator_sessions.h"

#include <spdlog/spdlog.h>

#include "server/common/terminal_text.h"

namespace wickspin::console {

namespace {
// Wrong passwords one name, or one address, may try in a quarter of an hour.
constexpr int guesses_per_name = 10;
constexpr int guesses_per_address = 30;
constexpr std::int64_t guess_window_ms = 15 * 60 * 1000;
} // namespace

OperatorSessions::OperatorSessions(store::OperatorStore& store, const api::Clock& clock, const api::PasswordHasher& hasher,
                                   std::int64_t ttl_ms)
    : store_(store), clock_(clock), hasher_(hasher), ttl_ms_(ttl_ms), by_name_(guesses_per_name, guess_window_ms),
      by_address_(guesses_per_address, guess_window_ms) {}

OperatorSessions::SignIn OperatorSessions::sign_in(const std::string& name, const std::string& password,
                                                   const std::string& address) {
    const auto now = clock_.now_ms();
    // The address is asked first and || stops there, so an address past its limit takes nothing
    // from the name's allowance. The password is not yet checked here, so right ones count too.
    if (!by_address_.try_take(address, now) || !by_name_.try_take(name, now)) {
        spdlog::warn("console event=sign_in_limited operator={} address={}", server::log_value(name), server::log_value(address));
        return {Outcome::limited, {}};
    }
    const auto found = store_.find_operator(name);
    if (!found) {
        // An unknown name still goes through the hasher and gets the same refusal as a wrong
        // password.
        hasher_.verify_nothing(password);
    } else if (hasher_.verify(found->password_hash, password)) {
        auto token = api::random_secret();
        store_.add_operator_session(api::secret_digest(token), found->id, now, now + ttl_ms_);
        spdlog::info("console event=signed_in operator={} address={}", server::log_value(name), server::log_value(address));
        return {Outcome::signed_in, std::move(token)};
    }
    spdlog::warn("console event=sign_in_refused operator={} address={}", server::log_value(name), server::log_value(address));
    return {Outcome::refused, {}};
}

std::optional<store::Operator> OperatorSessions::operator_of(const std::string& token) {
    if (token.empty()) return std::nullopt;
    return store_.session_operator(api::secret_digest(token), clock_.now_ms());
}

void OperatorSessions::sign_out(const std::string& token) {
    if (!token.empty()) store_.end_operator_session(api::secret_digest(token));
}

std::string OperatorSessions::form_token(const std::string& session_token) {
    // The prefix keeps this value different from the digest the store holds for the bare token.
    return api::secret_digest("console form " + session_token);
}

} // namespace wickspin::console
