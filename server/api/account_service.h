#pragma once

#include <functional>

#include "server/api/api_message.h"
#include "server/api/api_settings.h"
#include "server/api/call_context.h"
#include "server/api/clock.h"
#include "server/api/form.h"
#include "server/api/identity_verifier.h"
#include "server/api/mailer.h"
#include "server/api/rate_limiter.h"
#include "server/api/secrets.h"
#include "server/api/session_tokens.h"
#include "server/api/sign_in_limits.h"
#include "server/store/store.h"

namespace wickspin::api {

// Lower-cased, trimmed e-mail: the key accounts are unique by.
std::string email_key(std::string_view email);

// Sign-in, sign-up, social sign-up and the confirmed password reset. Every call blocks on the
// store and on argon2id; the router runs them on the worker pool.
class AccountService {
public:
    // `post_mail` runs a mail job off the request's path, so a reset answers as fast for every e-mail.
    AccountService(const ApiSettings& settings, store::Store& store, const Clock& clock, SessionTokens& sessions, Mailer& mailer,
                   IdentityVerifier& verifier, SignInLimits& sign_in_limits,
                   std::function<void(std::function<void()>)> post_mail);

    // argon2id hashes at once (`workers`, else the cores): what bounds the memory of sign-ins. The
    // worker pool has twice as many threads, so that a sign-in's database work overlaps another's hash.
    static unsigned hashing_slots(const ApiSettings& settings);

    ApiResponse login(const Form& form, const CallContext& context);
    ApiResponse signup(const Form& form, const CallContext& context);
    ApiResponse social_signup(const Form& form, const CallContext& context);
    // The social sign-up's every "no", as the game reads it: its capitalised members with HTTP 200.
    static ApiResponse social_refusal(const std::string& message);
    ApiResponse request_reset(const Form& form, const CallContext& context);
    ApiResponse confirm_page(const CallContext& context);
    ApiResponse confirm_reset(const Form& form, const CallContext& context);
    // Who a session token belongs to: lets other services (the relay) check a player's token.
    ApiResponse session_owner(const CallContext& context);

    static constexpr const char* confirm_path = "/api/confirm_password_reset";

private:
    const ApiSettings& settings_;
    store::Store& store_;
    const Clock& clock_;
    SessionTokens& sessions_;
    Mailer& mailer_;
    IdentityVerifier& verifier_;
    SignInLimits& sign_in_limits_;
    std::function<void(std::function<void()>)> post_mail_;
    PasswordHasher hasher_;
    RateLimiter resets_by_account_;
};

} // namespace wickspin::api
