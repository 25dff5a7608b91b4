#pragma once

#include <functional>

#include "server/api/api_message.h"
#include "server/api/api_settings.h"
#include "server/api/bounded_pool.h"
#include "server/api/call_context.h"
#include "server/api/clock.h"
#include "server/api/form.h"
#include "server/api/handoff.h"
#include "server/api/identity_verifier.h"
#include "server/api/mailer.h"
#include "server/api/rate_limiter.h"
#include "server/api/request_limits.h"
#include "server/api/secrets.h"
#include "server/api/session_tokens.h"
#include "server/api/sign_in_limits.h"
#include "server/store/store.h"

namespace wickspin::api {

// Lower-cased, trimmed e-mail: the key accounts are unique by.
std::string email_key(std::string_view email);

// Where an account's slow work runs: the hashing queue (argon2id of sign-ups and resets) and the
// outside calls (the social network's token check), each with threads of its own; and the mail.
struct AccountPools {
    BoundedPool& hashing;
    BoundedPool& outside;
    std::function<void(std::function<void()>)> post_mail; // off the request's path, so a reset answers alike for every e-mail
};

// Sign-in, sign-up, social sign-up, the device sign-in, logout and the confirmed password reset.
// The router runs each on a worker; what costs a hash or an outside call is handed on to its pool.
class AccountService {
public:
    // `limit_windows` counts the sign-up and reset limits (in memory, or the database's when nodes share it).
    AccountService(const ApiSettings& settings, store::Store& store, const Clock& clock, SessionTokens& sessions, Mailer& mailer,
                   IdentityVerifier& verifier, SignInLimits& sign_in_limits, store::CountWindowStore& limit_windows,
                   AccountPools pools);

    // argon2id hashes at once (`workers`, else the cores): what bounds the memory of sign-ins. The
    // worker pool has twice as many threads, so that a sign-in's database work overlaps another's hash.
    static unsigned hashing_slots(const ApiSettings& settings);

    ApiResponse login(const Form& form, const CallContext& context);
    Outcome signup(const Form& form, const CallContext& context);
    Outcome social_signup(const Form& form, const CallContext& context);
    // The social sign-up's every "no", as the game reads it: its capitalised members with HTTP 200.
    static ApiResponse social_refusal(const std::string& message);
    Outcome request_reset(const Form& form, const CallContext& context);
    ApiResponse confirm_page(const CallContext& context);
    Outcome confirm_reset(const Form& form, const CallContext& context);
    // A remembered device signs in again with its device token, as a sign-in answers.
    ApiResponse device_sign_in(const Form& form, const CallContext& context);
    // Ends the caller's session and the device token given.
    ApiResponse logout(const Form& form, const CallContext& context);
    // Ends every session and device of the caller's account.
    ApiResponse logout_everywhere(const CallContext& context);
    // An operator lifts the lock-outs on the account of `email`: its sign-in failures and its reset
    // requests from every address are forgotten. Answers how many counts were cleared.
    int lift_lockout(const std::string& email);
    // Who a session token belongs to: lets other services (the relay) check a player's token.
    ApiResponse session_owner(const CallContext& context);

    static constexpr const char* confirm_path = "/api/confirm_password_reset";

private:
    ApiResponse signed_in(const store::Account& account, const IssuedTokens& tokens, const char* message) const;
    ApiResponse apply_reset(const std::string& secret, const std::string& password, const std::string& new_password_hash);
    void mail_reset_link(const store::Account& account, const std::string& secret);

    const ApiSettings& settings_;
    store::Store& store_;
    const Clock& clock_;
    SessionTokens& sessions_;
    Mailer& mailer_;
    IdentityVerifier& verifier_;
    SignInLimits& sign_in_limits_;
    AccountPools pools_;
    PasswordHasher hasher_;       // the sign-ins', on the workers
    PasswordHasher queue_hasher_; // the hashing queue's, with a slot for each of its threads
    RequestLimits signups_;
    RequestLimits resets_;
    RateLimiter link_tries_;
};

} // namespace wickspin::api
