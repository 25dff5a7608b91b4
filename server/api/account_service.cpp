#include "server/api/account_service.h"

#include <algorithm>
#include <cctype>
#include <tuple>

#include <spdlog/spdlog.h>

#include "server/common/event_counters.h"
#include "server/common/html_escape.h"
#include "server/common/outside_text.h"
#include "server/common/terminal_text.h"
#include "server/common/usable_cores.h"
#include "server/common/utf8.h"

namespace wickspin::api {

namespace {

constexpr std::size_t max_name = 64;
constexpr std::size_t max_email = 254;
constexpr std::size_t max_password = 1024;

bool plausible_email(const std::string& key) {
    const auto at = key.find('@');
    return at != std::string::npos && at > 0 && at + 1 < key.size() && key.size() <= max_email &&
           key.find_first_of(" \t\r\n<>") == std::string::npos;
}

ApiResponse too_many(const std::string& message, std::int64_t window_ms) {
    auto response = refusal(429, message);
    response.retry_after_s = static_cast<unsigned>(std::max<std::int64_t>(1, window_ms / 1000));
    return response;
}

// A sign-in refused by the guessing limits: the shape of a failed sign-in, with when to try again.
ApiResponse sign_in_limited(std::int64_t retry_after_ms) {
    const auto seconds = std::max<std::int64_t>(1, (retry_after_ms + 999) / 1000);
    auto response = json_response(Json{{"status", "0"},
                                       {"message", "Too many failed sign-ins; try again in " + std::to_string(seconds) + " s"},
                                       {"retry_after_seconds", seconds}},
                                  429);
    response.retry_after_s = static_cast<unsigned>(seconds);
    return response;
}

// The slot a sign-in attempt took, settled once: kept as a failure, forgiven on success, given back
// if the check itself failed (an exception from the store).
class AttemptSlot {
public:
    AttemptSlot(SignInLimits& limits, const std::string& account, const std::string& address, std::int64_t now_ms)
        : limits_(limits), account_(account), address_(address), now_ms_(now_ms) {}
    ~AttemptSlot() {
        if (!settled_) limits_.give_back(account_, address_, now_ms_);
    }
    AttemptSlot(const AttemptSlot&) = delete;
    AttemptSlot& operator=(const AttemptSlot&) = delete;
    void failed() {
        settled_ = true;
        limits_.failed(account_, address_, now_ms_);
    }
    void signed_in() {
        settled_ = true;
        limits_.signed_in(account_, address_, now_ms_);
    }

private:
    SignInLimits& limits_;
    const std::string& account_;
    const std::string& address_;
    std::int64_t now_ms_;
    bool settled_ = false;
};

// The sign-up answers with its status inside "data": that is where the game reads it.
ApiResponse signup_answer(bool created, const std::string& message, std::optional<store::AccountId> id = {}) {
    Json data{{"status", created ? "1" : "0"}};
    if (id) data["tbl_users_id"] = id_text(*id);
    return json_response(Json{{"status", created ? "1" : "0"}, {"message", message}, {"data", data}});
}

// The social sign-up spells its members with capitals.
ApiResponse social_answer(bool accepted, const std::string& message, Json data = Json::object()) {
    return json_response(Json{{"Status", accepted ? "1" : "0"}, {"Message", message}, {"data", std::move(data)}});
}

} // namespace

std::string email_key(std::string_view email) {
    const auto first = email.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = email.find_last_not_of(" \t");
    std::string key(email.substr(first, last - first + 1));
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

AccountService::AccountService(const ApiSettings& settings, store::Store& store, const Clock& clock, SessionTokens& sessions,
                               Mailer& mailer, IdentityVerifier& verifier, SignInLimits& sign_in_limits,
                               std::function<void(std::function<void()>)> post_mail)
    : settings_(settings), store_(store), clock_(clock), sessions_(sessions), mailer_(mailer), verifier_(verifier),
      sign_in_limits_(sign_in_limits), post_mail_(std::move(post_mail)),
      hasher_(settings.argon2_opslimit, settings.argon2_memlimit_bytes, hashing_slots(settings)),
      // With PostgreSQL other nodes may share the database: the reset requests are counted there.
      resets_by_account_(settings.resets_per_account, settings.reset_window_ms,
                         settings.database_url.empty() ? nullptr : &store) {}

unsigned AccountService::hashing_slots(const ApiSettings& settings) {
    return settings.workers ? settings.workers : std::max(2U, server::usable_cores());
}

ApiResponse AccountService::login(const Form& form, const CallContext& context) {
    const auto key = email_key(form.get("email").value_or(""));
    const auto password = form.get("password").value_or("");
    const auto now = clock_.now_ms();
    const auto address = address_group(context.client_address);
    // The slot is taken before the password is checked, so parallel guesses cannot outrun the limits.
    const auto decision = sign_in_limits_.take_attempt(key, address, now);
    if (!decision.allowed) {
        spdlog::warn("signin event=rate_limited limit={} address={}", decision.limit, context.client_address);
        server::count_sign_in(server::SignInOutcome::limited);
        return sign_in_limited(decision.retry_after_ms);
    }
    AttemptSlot slot(sign_in_limits_, key, address, decision.taken_ms);
    const auto account = key.empty() ? std::nullopt : store_.find_account_by_email_key(key);
    bool matches = false;
    if (account && account->password_hash && !account->disabled && password.size() <= max_password) {
        matches = hasher_.verify(*account->password_hash, password);
    } else {
        hasher_.verify_nothing(password);
    }
    if (!matches) {
        slot.failed();
        spdlog::info("signin event=refused address={}", context.client_address);
        server::count_sign_in(server::SignInOutcome::failed);
        return json_response(Json{{"status", "0"}, {"message", "Invalid email or password"}});
    }
    const auto token = sessions_.issue(account->id);
    slot.signed_in();
    spdlog::info("signin event=ok account={}", account->id);
    server::count_sign_in(server::SignInOutcome::ok);
    return json_response(Json{{"status", "1"},
                              {"message", "Login successful"},
                              {"data",
                               {{"tbl_users_id", id_text(account->id)},
                                {"name", account->name},
                                {"email", account->email},
                                {"wallet_coins", account->wallet_coins},
                                {"session_token", token}}}});
}

ApiResponse AccountService::signup(const Form& form, const CallContext& /*context*/) {
    const auto name = form.get("name").value_or("");
    const auto email = form.get("email").value_or("");
    const auto password = form.get("password").value_or("");
    const auto key = email_key(email);
    if (form.get("type") != "NORMAL") return signup_answer(false, "Unknown account type");
    if (name.empty() || name.size() > max_name) return signup_answer(false, "The name must have 1 to 64 characters");
    if (auto problem = server::text_problem("The name", name, server::TextRule::name)) return signup_answer(false, *problem);
    if (auto problem = server::text_problem("The e-mail address", email, server::TextRule::line)) {
        return signup_answer(false, *problem);
    }
    if (!plausible_email(key)) return signup_answer(false, "The e-mail address is not valid");
    if (password.empty() || password.size() > max_password) return signup_answer(false, "The password is not valid");
    store::NewAccount account{
        name, email, key, hasher_.hash(password), "NORMAL", std::nullopt, settings_.starting_wallet, clock_.now_ms()};
    const auto id = store_.create_account(account);
    if (!id) {
        spdlog::info("signup event=refused reason=email_taken");
        return signup_answer(false, "User already exists");
    }
    spdlog::info("signup event=ok account={}", *id);
    return signup_answer(true, "Registered successfully", id);
}

ApiResponse AccountService::social_refusal(const std::string& message) { return social_answer(false, message); }

ApiResponse AccountService::social_signup(const Form& form, const CallContext& /*context*/) {
    const auto social_id = form.get("soacial_id").value_or("");
    const auto access_token = form.get("access_token").value_or("");
    const auto name = form.get("name").value_or("");
    if (form.get("type") != "SOCIAL" || social_id.empty() || social_id.size() > 128) {
        return social_answer(false, "Unknown account type or social id");
    }
    for (const auto& [what, text, rule] : {std::tuple{"The social id", &social_id, server::TextRule::line},
                                           std::tuple{"The access token", &access_token, server::TextRule::line},
                                           std::tuple{"The name", &name, server::TextRule::name}}) {
        if (auto problem = server::text_problem(what, *text, rule)) return social_answer(false, *problem);
    }
    const auto identity = access_token.empty() ? std::nullopt : verifier_.verify(social_id, access_token);
    if (!identity || identity->social_id != social_id) {
        spdlog::info("social_signup event=refused reason=unverified");
        return social_answer(false, "The access token could not be verified");
    }
    auto account = store_.find_account_by_social_id(social_id);
    if (!account) {
        // The provider's name stands in for an empty one, when it is fit to be shown.
        const bool provider_name_fits = server::text_fault(identity->name, server::TextRule::name) == server::TextFault::none;
        std::string shown(server::utf8_prefix(name.empty() && provider_name_fits ? identity->name : name, max_name));
        if (shown.empty()) shown = "Player";
        store::NewAccount fresh{shown,          "", std::nullopt, std::nullopt, "SOCIAL", social_id, settings_.starting_wallet,
                                clock_.now_ms()};
        store_.create_account(fresh); // a parallel sign-up of the same id may win; both then read the one row
        account = store_.find_account_by_social_id(social_id);
    }
    if (!account || account->disabled) return social_answer(false, "This account is disabled");
    const auto token = sessions_.issue(account->id);
    spdlog::info("social_signup event=ok account={}", account->id);
    return social_answer(true, "Signed in",
                         Json{{"tbl_users_id", id_text(account->id)},
                              {"soacial_id", social_id},
                              {"name", account->name},
                              {"wallet_coins", account->wallet_coins},
                              {"session_token", token}});
}

ApiResponse AccountService::request_reset(const Form& form, const CallContext& /*context*/) {
    const auto key = email_key(form.get("email").value_or(""));
    const auto password = form.get("password").value_or("");
    const auto now = clock_.now_ms();
    if (!resets_by_account_.try_take("reset:" + key, now)) {
        spdlog::warn("reset event=rate_limited");
        return too_many("Too many password reset requests; try again later", settings_.reset_window_ms);
    }
    if (password.empty() || password.size() > max_password) {
        return json_response(Json{{"status", "0"}, {"message", "The new password is not valid"}});
    }
    // Hashing and drawing a secret for every request keeps unknown e-mails as slow as known ones.
    const auto new_hash = hasher_.hash(password);
    const auto secret = random_secret();
    const auto account = key.empty() ? std::nullopt : store_.find_account_by_email_key(key);
    if (account && account->login_type == "NORMAL" && !account->disabled) {
        store_.add_password_reset(account->id, secret_digest(secret), new_hash, now, now + settings_.reset_link_ttl_ms);
        Mail mail{account->email, "Confirm your new Wickspin password",
                  "Someone asked to change the password of your Wickspin account.\r\n"
                  "To confirm the new password, open this link:\r\n\r\n" +
                      settings_.link_base() + confirm_path + "?secret=" + secret + "\r\n\r\nThe link works once and expires in " +
                      std::to_string(settings_.reset_link_ttl_ms / 60000) +
                      " minutes. If it was not you, ignore this mail: nothing changes."};
        post_mail_([this, mail = std::move(mail)] {
            try {
                mailer_.send(mail);
            } catch (const std::exception& error) {
                spdlog::error("mail event=failed reason={}", server::log_value(error.what()));
            }
        });
        spdlog::info("reset event=requested account={}", account->id);
    } else {
        spdlog::info("reset event=requested account=none");
    }
    return json_response(Json{{"status", "1"}, {"message", "Check your e-mail to confirm the new password"}});
}

ApiResponse AccountService::confirm_page(const CallContext& context) {
    const auto secret = query_value(context.query, "secret");
    if (!secret || secret->empty()) return refusal(400, "The link has no secret");
    ApiResponse page;
    page.content_type = "text/html; charset=utf-8";
    page.body = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Wickspin</title></head><body>"
                "<p>Confirm the new password of your Wickspin account.</p>"
                "<form method=\"post\" action=\"" +
                std::string(confirm_path) + "\"><input type=\"hidden\" name=\"secret\" value=\"" + server::html_escape(*secret) +
                "\"><button type=\"submit\">Confirm</button></form></body></html>";
    return page;
}

ApiResponse AccountService::confirm_reset(const Form& form, const CallContext& /*context*/) {
    const auto secret = form.get("secret").value_or("");
    const auto outcome = secret.empty() || secret.size() > 128
                             ? store::ResetOutcome::unknown_or_used
                             : store_.confirm_password_reset(secret_digest(secret), clock_.now_ms());
    switch (outcome) {
    case store::ResetOutcome::changed:
        spdlog::info("reset event=confirmed");
        return json_response(Json{{"status", "1"}, {"message", "Password changed; sign in with the new password"}});
    case store::ResetOutcome::expired:
        return json_response(Json{{"status", "0"}, {"message", "This link has expired; ask for a new one"}});
    case store::ResetOutcome::unknown_or_used:
        break;
    }
    return json_response(Json{{"status", "0"}, {"message", "This link is unknown or was already used"}});
}

ApiResponse AccountService::session_owner(const CallContext& context) {
    const auto account = context.caller ? store_.find_account(*context.caller) : std::nullopt;
    if (!account) return sign_in_first();
    return json_response(Json{
        {"status", "1"},
        {"message", "Session valid"},
        {"data", {{"tbl_users_id", id_text(account->id)}, {"name", account->name}, {"wallet_coins", account->wallet_coins}}}});
}

} // namespace wickspin::api
