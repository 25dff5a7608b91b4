/*
 * Answers the account requests of the game: signing in and out, signing up, resetting a password
 * and asking who owns a session. Handlers check a form's text and its limits first. A sign-in
 * verifies its password right there, while sign-up, social sign-up and the reset return a Handoff,
 * whose job runs later on a pool and whose second part is the answer for a full one. A reset takes
 * two requests: the first stores the new password's hash under the digest of a mailed secret, the
 * second applies it once that password is typed. E-mails go through email_key before they are
 * looked up or counted, so both agree.
 */
#include "server/api/account_service.h"

#include <algorithm>
#include <cctype>
#include <tuple>

#include <spdlog/spdlog.h>

#include "server/api/reset_pages.h"
#include "server/common/event_counters.h"
#include "server/common/outside_text.h"
#include "server/common/terminal_text.h"
#include "server/common/usable_cores.h"
#include "server/common/utf8.h"

namespace wickspin::api {

namespace {

// In bytes, as it is compared with std::string::size; a social name is cut to it, a sign-up's
// longer one is refused.
constexpr std::size_t max_name = 64;
// Also the border in limit_key above which an e-mail is counted by its digest.
constexpr std::size_t max_email = 254;
// Counted in characters, while the maximum below is in bytes: the minimum is about what a person
// types, the maximum about how much text the hash is given.
constexpr std::size_t min_password_characters = 8;
constexpr std::size_t max_password = 1024;
// The computer opponent's name: a player under it would pass for the computer in every match.
constexpr std::string_view computer_name = "guest user";

// Checks the shape only and expects a key from email_key. "a@b" passes; "@b" and "a@" fail for
// want of a part, and so does text with a blank or an angle bracket inside.
bool plausible_email(const std::string& key) {
    const auto at = key.find('@');
    // The test for npos has to come first: npos is above 0, and npos + 1 wraps to 0, so text
    // without an @ would pass the two checks after it.
    return at != std::string::npos && at > 0 && at + 1 < key.size() && key.size() <= max_email &&
           key.find_first_of(" \t\r\n<>") == std::string::npos;
}

// Characters of well-formed UTF-8 text (the router has checked it): bytes that start one.
std::size_t characters(const std::string& text) {
    // Bytes of the form 10xxxxxx continue a character and are skipped. "é" is two bytes, C3 A9,
    // and counts once, so eight of them make a long enough password of 16 bytes.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Why a new password (at sign-up or in a reset) cannot be one, or nothing.
std::optional<std::string> password_problem(const std::string& password) {
    // A password of 1024 bytes is still taken, one of 1025 is not. Login keeps to the same maximum
    // with a check of its own, so a password accepted here can be used there.
    if (characters(password) < min_password_characters) return "The password must have at least 8 characters";
    if (password.size() > max_password) return "The password must have at most 1024 bytes";
    return std::nullopt;
}

// Borrows email_key for its trimming and lowering, so " GUEST User " is caught as well.
// computer_name must therefore stay in lower case.
bool is_computer_name(const std::string& name) { return email_key(name) == computer_name; }

// What the limits count an e-mail under: the key itself, or for text too long to be an e-mail its
// digest, so that no caller's text makes a count window's key longer than an index takes.
std::string limit_key(const std::string& key) { return key.size() <= max_email ? key : secret_digest(key); }

// A request refused by a limit: the endpoint's own refusal with status 429, when to try again in the
// body (the game reads it there) and as Retry-After.
ApiResponse limited(Json answer, std::int64_t retry_after_ms) {
    // Worked out once for both places, so the body and the header cannot disagree.
    const auto seconds = retry_after_seconds(retry_after_ms);
    answer["retry_after_seconds"] = seconds;
    auto response = json_response(answer, 429);
    response.retry_after_s = static_cast<unsigned>(seconds);
    return response;
}

std::string wait_text(std::int64_t retry_after_ms) {
    // Minutes are rounded up, so nobody is told to come back too early: 59 gives "59 s", 60 gives
    // "1 min" and 61 gives "2 min".
    const auto seconds = retry_after_seconds(retry_after_ms);
    if (seconds < 60) return std::to_string(seconds) + " s";
    return std::to_string((seconds + 59) / 60) + " min";
}

// A sign-in refused by the guessing limits: the shape of a failed sign-in, with when to try again.
ApiResponse sign_in_limited(std::int64_t retry_after_ms) {
    return limited(Json{{"status", "0"}, {"message", "Too many failed sign-ins; try again in " + wait_text(retry_after_ms)}},
                   retry_after_ms);
}

// The answer when a pool of slow work is full: try again in a moment.
ApiResponse busy(ApiResponse answer) {
    // Keeps the body it is given, JSON or a page, so each endpoint is refused in its own form. It
    // is built along with the Handoff, before anyone knows whether the pool has room.
    answer.status = 503;
    answer.retry_after_s = 1;
    return answer;
}

// The slot a sign-in attempt took, settled once: kept as a failure, forgiven on success, given back
// if the check itself failed (an exception from the store).
class AttemptSlot {
public:
    // Keeps references to the two strings, so they must outlive the slot; login declares them
    // before it. The decision is copied.
    AttemptSlot(SignInLimits& limits, const std::string& account, const std::string& address, const AttemptDecision& taken)
        : limits_(limits), account_(account), address_(address), taken_(taken) {}
    ~AttemptSlot() {
        // Reached unsettled when an exception leaves login between taking the slot and settling
        // it; without this, a fault in the store would count as a wrong password.
        if (!settled_) limits_.give_back(account_, address_, taken_);
    }
    // A copy would settle the same attempt a second time in its destructor.
    AttemptSlot(const AttemptSlot&) = delete;
    AttemptSlot& operator=(const AttemptSlot&) = delete;
    void failed() {
        // Set before the call, so that if the call throws, the destructor does not give the
        // attempt back on top of it.
        settled_ = true;
        limits_.failed(account_, address_, taken_);
    }
    void signed_in() {
        settled_ = true;
        limits_.signed_in(account_, address_, taken_);
    }

private:
    SignInLimits& limits_;
    const std::string& account_;
    const std::string& address_;
    AttemptDecision taken_;
    bool settled_ = false;
};

// The sign-up answers with its status inside "data": that is where the game reads it.
Json signup_json(bool created, const std::string& message, std::optional<store::AccountId> id = {}) {
    // The status stands twice, here and at the top level. The id is added only when an account was
    // created, so its absence goes with a refusal.
    Json data{{"status", created ? "1" : "0"}};
    if (id) data["tbl_users_id"] = id_text(*id);
    return Json{{"status", created ? "1" : "0"}, {"message", message}, {"data", data}};
}
ApiResponse signup_answer(bool created, const std::string& message, std::optional<store::AccountId> id = {}) {
    return json_response(signup_json(created, message, id));
}

// The social sign-up spells its members with capitals.
ApiResponse social_answer(bool accepted, const std::string& message, Json data = Json::object()) {
    // "data" is an empty object when there is nothing to say, so a reader finds the member in
    // refusals too.
    return json_response(Json{{"Status", accepted ? "1" : "0"}, {"Message", message}, {"data", std::move(data)}});
}

// Only for links that can no longer be used; a pending one passed by mistake would be told that it
// no longer works.
ApiResponse link_gone(store::ResetState state) {
    if (state == store::ResetState::expired) {
        return reset_message_page(404, "This link has expired",
                                  "Ask for a new password reset in the game: the link of a reset works for one hour.");
    }
    return reset_message_page(404, "This link no longer works",
                              "It is unknown, or was used already, or a newer change of the password replaced it. Ask for "
                              "a new password reset in the game if you still need one.");
}

} // namespace

std::string email_key(std::string_view email) {
    const auto first = email.find_first_not_of(" \t");
    // Empty or blank text gives an empty key. Login and the reset take that to mean no account and
    // do not ask the store; sign-up refuses it.
    if (first == std::string_view::npos) return {};
    const auto last = email.find_last_not_of(" \t");
    std::string key(email.substr(first, last - first + 1));
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes of UTF-8 text can be as plain char.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

// Two hashers with the same costs but separate slots: hasher_ checks sign-ins in the handlers,
// queue_hasher_ serves the jobs of the hashing pool, with one slot for each of its threads. The
// pools are moved into the member first and read from there, so pools_ must be declared before
// queue_hasher_.
AccountService::AccountService(const ApiSettings& settings, store::Store& store, const Clock& clock, SessionTokens& sessions,
                               Mailer& mailer, IdentityVerifier& verifier, SignInLimits& sign_in_limits,
                               store::CountWindowStore& limit_windows, AccountPools pools)
    : settings_(settings), store_(store), clock_(clock), sessions_(sessions), mailer_(mailer), verifier_(verifier),
      sign_in_limits_(sign_in_limits), pools_(std::move(pools)),
      hasher_(settings.argon2_opslimit, settings.argon2_memlimit_bytes, hashing_slots(settings)),
      queue_hasher_(settings.argon2_opslimit, settings.argon2_memlimit_bytes,
                    static_cast<std::ptrdiff_t>(pools_.hashing.threads())),
      signups_("signup", settings.signup_limits(), limit_windows), resets_("reset", settings.reset_limits(), limit_windows),
      link_tries_(settings.reset_link_tries, settings.reset_link_ttl_ms, &limit_windows) {}

unsigned AccountService::hashing_slots(const ApiSettings& settings) {
    // A configured number of workers is taken as it is, even 1. With 0 it is the usable cores but
    // at least 2, so a machine with one core gets 2 slots.
    return settings.workers ? settings.workers : std::max(2U, server::usable_cores());
}

// Shared by the password and the device sign-in, so the game can read both in the same way.
ApiResponse AccountService::signed_in(const store::Account& account, const IssuedTokens& tokens, const char* message) const {
    Json data{{"tbl_users_id", id_text(account.id)},
              {"name", account.name},
              {"email", account.email},
              {"wallet_coins", account.wallet_coins},
              {"session_token", tokens.session_token}};
    // Left out, not sent empty, when no device token was issued.
    if (!tokens.device_token.empty()) data["device_token"] = tokens.device_token;
    return json_response(Json{{"status", "1"}, {"message", message}, {"data", std::move(data)}});
}

// Takes an attempt from the limits, checks the password, then settles the attempt. An unknown
// e-mail, a wrong password, an account without a password and a disabled one end in the same
// refusal, so the answer does not tell them apart.
ApiResponse AccountService::login(const Form& form, const CallContext& context) {
    // A missing field is treated as an empty one; the empty key then finds no account and the
    // attempt fails like any other.
    const auto key = email_key(form.get("email").value_or(""));
    const auto password = form.get("password").value_or("");
    const auto now = clock_.now_ms();
    const auto address = address_group(context.client_address);
    // The slot is taken before the password is checked, so parallel guesses cannot outrun the limits.
    const auto counted_as = limit_key(key);
    const auto decision = sign_in_limits_.take_attempt(counted_as, address, now);
    // Refused before the store or the hasher is touched, so a limited caller costs neither, and
    // the right password does not help either.
    if (!decision.allowed) {
        // The log names the full client address, while the limits count its address_group.
        spdlog::warn("signin event=rate_limited limit={} address={}", decision.limit, context.client_address);
        server::count_sign_in(server::SignInOutcome::limited);
        return sign_in_limited(decision.retry_after_ms);
    }
    AttemptSlot slot(sign_in_limits_, counted_as, address, decision);
    const auto account = key.empty() ? std::nullopt : store_.find_account_by_email_key(key);
    bool matches = false;
    // Social accounts have no password hash, so they cannot sign in this way. The hash must be
    // known to exist before it is dereferenced in the next line.
    if (account && account->password_hash && !account->disabled && password.size() <= max_password) {
        matches = hasher_.verify(*account->password_hash, password);
    } else {
        // Goes to the hasher even without a hash to compare with, so that a missing account is not
        // answered without that step.
        hasher_.verify_nothing(password);
    }
    if (!matches) {
        slot.failed();
        spdlog::info("signin event=refused address={}", context.client_address);
        server::count_sign_in(server::SignInOutcome::failed);
        return json_response(Json{{"status", "0"}, {"message", "Invalid email or password"}});
    }
    // The device that typed the password signs in again by its device token, never by a kept password.
    const auto tokens = sessions_.issue(account->id, true);
    // Settled only after the tokens exist: if issuing them throws, the slot's destructor gives the
    // attempt back instead of forgiving it.
    slot.signed_in();
    spdlog::info("signin event=ok account={}", account->id);
    server::count_sign_in(server::SignInOutcome::ok);
    return signed_in(*account, tokens, "Login successful");
}

ApiResponse AccountService::device_sign_in(const Form& form, const CallContext& context) {
    // Trades the token for a new session and a new device token in one step, so the caller must
    // keep the new one: the old one does not work a second time. A missing field goes in as an
    // empty token and is refused.
    auto renewed = sessions_.renew(form.get("device_token").value_or(""));
    if (!renewed) {
        spdlog::info("signin event=device_refused address={}", context.client_address);
        return json_response(Json{{"status", "0"}, {"message", "This device is signed out; sign in with your password"}});
    }
    const auto& [account, tokens] = *renewed;
    spdlog::info("signin event=device_ok account={}", account.id);
    return signed_in(account, tokens, "Login successful");
}

ApiResponse AccountService::logout(const Form& form, const CallContext& context) {
    // Whatever is missing is passed on as it is, and the answer below stays the same, so logging
    // out twice is no error for the game.
    sessions_.end(context.session_token, form.get("device_token").value_or(""));
    // The caller is known only when the request came with a live session; without one there is no
    // account to log.
    if (context.caller) spdlog::info("logout event=ok account={}", *context.caller);
    return json_response(Json{{"status", "1"}, {"message", "Signed out"}});
}

ApiResponse AccountService::logout_everywhere(const CallContext& context) {
    // Has to come first: the caller is dereferenced next, and without one there is no account
    // whose sessions could be ended.
    if (!context.caller) return sign_in_first();
    // Counts devices as well as sessions: two logins with a password make four.
    const auto ended = sessions_.end_all(*context.caller);
    spdlog::info("logout event=everywhere account={} ended={}", *context.caller, ended);
    return json_response(Json{{"status", "1"}, {"message", "Signed out everywhere"}, {"ended", ended}});
}

// The checks run from cheap to costly, and the allowance of the address is taken only after the
// form has passed them, so typing errors do not use it up.
Outcome AccountService::signup(const Form& form, const CallContext& context) {
    const auto name = form.get("name").value_or("");
    const auto email = form.get("email").value_or("");
    const auto password = form.get("password").value_or("");
    const auto key = email_key(email);
    // A missing type compares unequal as well, so it is refused here too.
    if (form.get("type") != "NORMAL") return signup_answer(false, "Unknown account type");
    if (name.empty() || name.size() > max_name) return signup_answer(false, "The name must have 1 to 64 characters");
    if (auto problem = server::text_problem("The name", name, server::TextRule::name)) return signup_answer(false, *problem);
    if (is_computer_name(name)) return signup_answer(false, "The name Guest User is the computer's; please choose another");
    if (auto problem = server::text_problem("The e-mail address", email, server::TextRule::line)) {
        return signup_answer(false, *problem);
    }
    if (!plausible_email(key)) return signup_answer(false, "The e-mail address is not valid");
    if (auto problem = password_problem(password)) return signup_answer(false, *problem);
    // Counted before the hash, so a refused sign-up costs none.
    const auto verdict = signups_.take(address_group(context.client_address), "", clock_.now_ms());
    // The account part given to take() is empty, as sign-ups are limited by address alone.
    if (!verdict.allowed) {
        spdlog::warn("signup event=rate_limited address={}", context.client_address);
        return limited(
            signup_json(false, "Too many sign-ups from this address; try again in " + wait_text(verdict.retry_after_ms)),
            verdict.retry_after_ms);
    }
    // The job runs on another thread after this method has returned, so it holds copies of the
    // strings and nothing of the form or the context.
    return Handoff{
        &pools_.hashing,
        [this, name, email, key, password] {
            // Filled by position. The e-mail is kept as typed next to its key, and the hash is
            // made here, on the pool's thread. The starting wallet is given once, with the row.
            store::NewAccount account{
                name,           email, key, queue_hasher_.hash(password), "NORMAL", std::nullopt, settings_.starting_wallet,
                clock_.now_ms()};
            const auto id = store_.create_account(account);
            // There is no lookup beforehand: the store decides whether the e-mail is free, so of
            // two sign-ups running at once for the same one only one is created.
            if (!id) {
                spdlog::info("signup event=refused reason=email_taken");
                auto taken = signup_json(false, "User already exists");
                // A fixed word next to the message, so a reader of the answer need not compare its
                // text.
                taken["reason"] = "email_taken";
                return json_response(taken);
            }
            spdlog::info("signup event=ok account={}", *id);
            return signup_answer(true, "Registered successfully", id);
        },
        busy(json_response(signup_json(false, "The server is busy; try again in a moment")))};
}

// Lets callers outside this namespace refuse in the social sign-up's own spelling, since
// social_answer is local.
ApiResponse AccountService::social_refusal(const std::string& message) { return social_answer(false, message); }

// Signs up and signs in with one request: the account is created the first time a social id is
// verified and found again after that.
Outcome AccountService::social_signup(const Form& form, const CallContext& /*context*/) {
    const auto social_id = form.get("soacial_id").value_or("");
    const auto access_token = form.get("access_token").value_or("");
    const auto name = form.get("name").value_or("");
    if (form.get("type") != "SOCIAL" || social_id.empty() || social_id.size() > 128) {
        return social_answer(false, "Unknown account type or social id");
    }
    // The texts are held by pointer to avoid copies, and the first problem found is the one
    // reported. The token is checked as well because it goes out to the provider.
    for (const auto& [what, text, rule] : {std::tuple{"The social id", &social_id, server::TextRule::line},
                                           std::tuple{"The access token", &access_token, server::TextRule::line},
                                           std::tuple{"The name", &name, server::TextRule::name}}) {
        if (auto problem = server::text_problem(what, *text, rule)) return social_answer(false, *problem);
    }
    if (access_token.empty()) return social_answer(false, "The access token could not be verified");
    // The provider's answer may take long, or never come: it is waited for on the outside calls' threads.
    return Handoff{
        &pools_.outside,
        [this, social_id, access_token, name] {
            const auto identity = verifier_.verify(social_id, access_token);
            // A token can be genuine and still belong to someone else, so the id the provider
            // names must be the one the caller claims; otherwise anyone could enter another
            // account with a token of their own.
            if (!identity || identity->social_id != social_id) {
                spdlog::info("social_signup event=refused reason=unverified");
                return social_answer(false, "The access token could not be verified");
            }
            auto account = store_.find_account_by_social_id(social_id);
            if (!account) {
                // The provider's name stands in for an empty one (or the computer's), when it is fit to be shown.
                const bool provider_name_fits =
                    server::text_fault(identity->name, server::TextRule::name) == server::TextFault::none &&
                    !is_computer_name(identity->name);
                // The caller's name went through the text rules before the handoff, so only
                // emptiness and the computer's name are left to check. The provider's name is seen
                // here for the first time and needs both checks.
                const bool own_name_fits = !name.empty() && !is_computer_name(name);
                // The caller's name goes first, then the provider's. "Guest User" with the
                // provider's "Ann" gives "Ann"; if neither fits the result is empty and becomes
                // "Player".
                std::string shown(
                    server::utf8_prefix(own_name_fits ? name : (provider_name_fits ? identity->name : std::string()), max_name));
                if (shown.empty()) shown = "Player";
                // Without an e-mail key and a password hash, such an account can be reached
                // neither by login nor by a reset. The name is set only now; later sign-ups do not
                // change it.
                store::NewAccount fresh{
                    shown, "", std::nullopt, std::nullopt, "SOCIAL", social_id, settings_.starting_wallet, clock_.now_ms()};
                store_.create_account(fresh); // a parallel sign-up of the same id may win; both then read the one row
                account = store_.find_account_by_social_id(social_id);
            }
            // Also covers an account still missing after the second lookup, so the dereferences
            // below are sound.
            if (!account || account->disabled) return social_answer(false, "This account is disabled");
            // Asks for no device token, unlike the password login, and the answer carries none.
            const auto tokens = sessions_.issue(account->id, false);
            spdlog::info("social_signup event=ok account={}", account->id);
            return social_answer(true, "Signed in",
                                 Json{{"tbl_users_id", id_text(account->id)},
                                      {"soacial_id", social_id},
                                      {"name", account->name},
                                      {"wallet_coins", account->wallet_coins},
                                      {"session_token", tokens.session_token}});
        },
        busy(social_answer(false, "The social network cannot be reached now; try again later"))};
}

void AccountService::mail_reset_link(const store::Account& account, const std::string& secret) {
    // The secret itself goes only into this link, while the store holds its digest. The lifetime
    // is shown in whole minutes: 3600000 ms reads as 60.
    Mail mail{account.email, "Confirm your new Wickspin password",
              "Someone asked in the Wickspin game to change the password of your account.\r\n\r\n"
              "If it was you: open this link and type the new password you chose in the game, to confirm it.\r\n\r\n" +
                  settings_.link_base() + confirm_path + "?secret=" + secret + "\r\n\r\nThe link works once and expires in " +
                  std::to_string(settings_.reset_link_ttl_ms / 60000) +
                  " minutes.\r\n\r\n"
                  "If it was not you: do nothing; you need not open the link. Your password stays as it is: the link "
                  "changes it only to the new password the person who asked chose, and only once that password is typed "
                  "on the link's page, so nobody can use this mail without you. You may delete it."};
    // The mail is moved into the job, which needs nothing else from the request. Sending can take
    // long, so the reset's answer does not wait for it.
    pools_.post_mail([this, mail = std::move(mail)] {
        try {
            mailer_.send(mail);
        } catch (const std::exception& error) {
            // A failed mail is only logged: the request is answered apart from it, and the player
            // can ask again.
            spdlog::error("mail event=failed reason={}", server::log_value(error.what()));
        }
    });
}

Outcome AccountService::request_reset(const Form& form, const CallContext& context) {
    const auto key = email_key(form.get("email").value_or(""));
    const auto password = form.get("password").value_or("");
    // Checked before the allowance is taken and before the e-mail is looked up, so the refusal
    // says nothing about the account.
    if (auto problem = password_problem(password)) return json_response(Json{{"status", "0"}, {"message", *problem}});
    // Each address has an allowance of its own for each e-mail, so strangers asking for the owner's
    // e-mail never use up the owner's.
    const auto verdict = resets_.take(address_group(context.client_address), limit_key(key), clock_.now_ms());
    if (!verdict.allowed) {
        spdlog::warn("reset event=rate_limited limit={} address={}", verdict.limit, context.client_address);
        return limited(Json{{"status", "0"},
                            {"message", "Too many password reset requests; try again in " + wait_text(verdict.retry_after_ms)}},
                       verdict.retry_after_ms);
    }
    // Only the key and the password are copied into the job; whether the account exists is found
    // out there, after the hash is made.
    return Handoff{&pools_.hashing,
                   [this, key, password] {
                       // Hashing and drawing a secret for every request keeps unknown e-mails as slow as known ones.
                       const auto new_hash = queue_hasher_.hash(password);
                       const auto secret = random_secret();
                       // Read after the hashing, so time spent in the queue does not shorten the
                       // life of the link.
                       const auto now = clock_.now_ms();
                       const auto account = key.empty() ? std::nullopt : store_.find_account_by_email_key(key);
                       // Social and disabled accounts get no link. They share the branch and the
                       // answer of an unknown e-mail, and only the log tells them apart from a
                       // request that was mailed.
                       if (account && account->login_type == "NORMAL" && !account->disabled) {
                           // Stored before it is mailed, so a link that arrives can be found. The
                           // account keeps its old password until the link is confirmed.
                           store_.add_password_reset(account->id, secret_digest(secret), new_hash, now,
                                                     now + settings_.reset_link_ttl_ms);
                           mail_reset_link(*account, secret);
                           spdlog::info("reset event=requested account={}", account->id);
                       } else {
                           spdlog::info("reset event=requested account=none");
                       }
                       return json_response(Json{{"status", "1"}, {"message", "Check your e-mail to confirm the new password"}});
                   },
                   busy(refusal(503, "The server is busy; try again in a moment"))};
}

// Only looks: it takes no try and changes nothing, so a mail program that opens links by itself
// cannot confirm a reset or use the link up.
ApiResponse AccountService::confirm_page(const CallContext& context) {
    const auto secret = query_value(context.query, "secret");
    // The form of the secret is checked before it is digested and looked up. A missing one and a
    // malformed one get the page of an unknown link.
    if (!secret || !plausible_token(*secret)) return link_gone(store::ResetState::unknown_or_used);
    const auto link = store_.find_password_reset(secret_digest(*secret), clock_.now_ms());
    if (link.state != store::ResetState::pending) return link_gone(link.state);
    // The secret goes into the form, so that the post to the same path can name the link again;
    // the empty last text means there is nothing to complain about yet.
    return reset_form_page(200, confirm_path, *secret, "");
}

Outcome AccountService::confirm_reset(const Form& form, const CallContext& /*context*/) {
    const auto secret = form.get("secret").value_or("");
    const auto password = form.get("password").value_or("");
    if (!plausible_token(secret)) return link_gone(store::ResetState::unknown_or_used);
    const auto digest = secret_digest(secret);
    // Counted by the link and not by the address, so guesses from many addresses add up. The try
    // is taken before the password is checked; once the tries are gone, the matching password gets
    // 429 too.
    if (!link_tries_.try_take("reset link " + digest, clock_.now_ms())) {
        return reset_message_page(429, "Too many tries on this link",
                                  "The password typed did not match too many times. If you asked for the change, ask "
                                  "for a new password reset in the game.");
    }
    const auto link = store_.find_password_reset(digest, clock_.now_ms());
    // A link that was used or has expired is turned away here, before it costs a hash.
    if (link.state != store::ResetState::pending) return link_gone(link.state);
    // The stored hash is copied into the job, so apply_reset compares with what this lookup found.
    // When the pool is full, the try taken above stays taken.
    return Handoff{&pools_.hashing,
                   [this, secret, password, hash = link.new_password_hash] { return apply_reset(secret, password, hash); },
                   busy(reset_message_page(503, "Busy", "The server is busy; go back and try again in a moment."))};
}

ApiResponse AccountService::apply_reset(const std::string& secret, const std::string& password,
                                        const std::string& new_password_hash) {
    // Only the password the request was made with is applied, and only when the mail's holder types it:
    // a stranger's request for someone else's e-mail changes nothing.
    if (password.size() > max_password || !queue_hasher_.verify(new_password_hash, password)) {
        spdlog::info("reset event=confirm_refused reason=other_password");
        // Shows the form again with the same secret, so the owner can correct a typing error as
        // long as the link has tries left.
        return reset_form_page(400, confirm_path, secret,
                               "That is not the new password this change was asked with. Type the one you chose in the "
                               "game; if you did not ask for this change, close this page.");
    }
    // The state is asked for again, as the link may have expired or been used while the job
    // waited. If two posts carry the right password, the store's answer decides which of them made
    // the change.
    switch (store_.confirm_password_reset(secret_digest(secret), clock_.now_ms())) {
    case store::ResetOutcome::changed:
        spdlog::info("reset event=confirmed");
        return reset_message_page(200, "Your password is changed",
                                  "Sign in to the game with the new password. Every device that was signed in to your "
                                  "account is signed out.");
    case store::ResetOutcome::expired:
        return link_gone(store::ResetState::expired);
    // Leaves the switch for the shared answer below, which also serves as the return the function
    // needs after it.
    case store::ResetOutcome::unknown_or_used:
        break;
    }
    return link_gone(store::ResetState::unknown_or_used);
}

int AccountService::lift_lockout(const std::string& email) {
    const auto counted_as = limit_key(email_key(email));
    const auto now = clock_.now_ms();
    // Adds up what both limits report. Sign-ups are not touched, as they are counted by address
    // and not by e-mail.
    return sign_in_limits_.lift_lockout(counted_as, now) + resets_.lift(counted_as, now);
}

ApiResponse AccountService::session_owner(const CallContext& context) {
    // The account is read anew, so the name and the wallet are current and not those of the
    // sign-in. A session whose account is not found is answered like no session.
    const auto account = context.caller ? store_.find_account(*context.caller) : std::nullopt;
    if (!account) return sign_in_first();
    return json_response(Json{
        {"status", "1"},
        {"message", "Session valid"},
        {"data", {{"tbl_users_id", id_text(account->id)}, {"name", account->name}, {"wallet_coins", account->wallet_coins}}}});
}

} // namespace wickspin::api
