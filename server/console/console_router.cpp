/*
 * Answers the console's HTTP requests: it signs operators in, shows pages and carries out their
 * actions. dispatch() serves the static files at once and posts the rest to the backend's workers,
 * where handle() checks method, origin, session and form token in that order before get() or
 * post() picks the page or action. Actions end in a redirect carrying a short outcome code, which
 * the next page turns into a notice. They are also written to the audit log. The count of requests
 * in flight keeps the router alive until the workers are done with it.
 */
#include "server/console/console_router.h"

#include <boost/asio/post.hpp>
#include <spdlog/spdlog.h>

#include "server/api/account_service.h"
#include "server/api/call_context.h"
#include "server/api/form.h"
#include "server/common/outside_text.h"
#include "server/common/terminal_text.h"
#include "server/console/console_assets.h"
#include "server/console/html_text.h"
#include "server/store/sql_connection.h"

namespace wickspin::console {

namespace {

using api::ApiRequest;
using api::ApiResponse;

// Holds the session token and is sent with every path of the console.
constexpr const char* session_cookie = "wickspin_console";
// Holds the token of the sign-in form before any session exists; it is limited to /login.
constexpr const char* sign_in_cookie = "wickspin_console_sign_in";
// Coins an operator may grant or take at once, as the admin command allows.
constexpr std::int64_t max_grant = 1'000'000'000'000;

// Every answer of the console: nothing from another origin, no framing, no sniffing, no referrer
// sent to other sites.
ApiResponse with_guards(ApiResponse response) {
    // The policy allows scripts and styles only as files from this server, so inline script or
    // style attributes added to a page would not work; they belong in console.js and console.css.
    response.headers.emplace_back("Content-Security-Policy",
                                  "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
                                  "form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
    response.headers.emplace_back("X-Content-Type-Options", "nosniff");
    response.headers.emplace_back("X-Frame-Options", "DENY");
    // Not no-referrer: under it the browser sends its forms with Origin: null, which is refused.
    response.headers.emplace_back("Referrer-Policy", "same-origin");
    return response;
}

ApiResponse html_response(std::string body, unsigned status = 200) {
    return {status, "text/html; charset=utf-8", std::move(body), std::nullopt};
}

// Status 303 makes the browser fetch the new address with GET, so reloading the page after an
// action does not post the form again.
ApiResponse see_other(const std::string& location) {
    ApiResponse response{303, "text/plain; charset=utf-8", "See " + location, std::nullopt};
    response.headers.emplace_back("Location", location);
    return response;
}

// Name, value and path are joined without escaping, so they must not contain a semicolon. A
// max_age_s of 0 makes the browser drop the cookie, provided name and path match those it was set
// with.
std::string cookie(const char* name, const std::string& value, const char* path, std::int64_t max_age_s) {
    return std::string(name) + "=" + value + "; Path=" + path +
           "; HttpOnly; SameSite=Strict; Max-Age=" + std::to_string(max_age_s);
}

// A form posted from a page of another site: its Origin names another host, or the browser says so.
bool cross_site(const ApiRequest& request) {
    // "same-site" is refused too, as it means another host or port under the same site, not this
    // console.
    if (request.fetch_site == "cross-site" || request.fetch_site == "same-site") return true;
    // Both schemes are accepted because a TLS proxy may stand in front: with host "console:8080"
    // the origin may be that host under http or https. A request without an Origin passes here and
    // is left to the form token check.
    return !request.origin.empty() && request.origin != "http://" + request.host && request.origin != "https://" + request.host;
}

std::optional<std::int64_t> whole_number(const std::string& text) {
    if (text.empty() || text.size() > 19) return std::nullopt;
    // Only an optional minus followed by digits is accepted: "-40" gives -40, while "-", "+5", "
    // 5" and "12.5" give nothing.
    std::size_t start = text[0] == '-' ? 1 : 0;
    if (start == text.size() || text.find_first_not_of("0123456789", start) != std::string::npos) return std::nullopt;
    return std::stoll(text);
}

// What a redirect after an action shows: a fixed text per outcome, so a link cannot make the page say anything else.
Notice notice_for(const std::string& query) {
    const auto done = api::query_value(query, "done").value_or("");
    // The count comes from the address as text and is used only after whole_number() has read it;
    // anything that is not a number counts as 0.
    const auto count = api::query_value(query, "n").value_or("0");
    // The codes are the ones the redirects below send. "sessions_ended" and "lockout_lifted" have
    // an empty text because theirs is made in the loop, where the count is known; a new code needs
    // an entry here to show anything.
    static const std::vector<std::pair<std::string, Notice>> texts{
        {"disabled", {"The account is disabled and its sessions ended.", false}},
        {"enabled", {"The account is enabled.", false}},
        {"granted", {"The coins were granted.", false}},
        {"below_zero", {"Refused: the wallet may not go below zero.", true}},
        {"sessions_ended", {"", false}},
        {"lockout_lifted", {"", false}},
        {"room_closed", {"The room is closed and its players removed.", false}},
        {"player_removed", {"The player was removed.", false}},
        {"relay_refused", {"The relay refused: the room or player is gone.", true}},
    };
    for (const auto& [code, notice] : texts) {
        if (code != done) continue;
        const auto n = whole_number(count).value_or(0);
        if (code == "sessions_ended") return {"Sessions and devices ended: " + std::to_string(n) + ".", false};
        if (code == "lockout_lifted")
            return {"The lock-outs are lifted: sign-in and password reset (" + std::to_string(n) + " counts cleared).", false};
        return notice;
    }
    // An unknown or missing code gives an empty notice, which the page leaves out.
    return {};
}

} // namespace

// The form token is worked out from the session token on each page, by the same call handle() uses
// to check a posted form, so it need not be stored.
PageFrame ConsoleRouter::Signed::frame(const char* section) const {
    return {who.name, OperatorSessions::form_token(token), section};
}

// The lifetime is given to the sessions in milliseconds; sign_in() reads the same setting for the
// cookie's Max-Age, in seconds.
ConsoleRouter::ConsoleRouter(api::ApiServer& backend, std::shared_ptr<RelayNodes> relays, std::int64_t session_ttl_ms)
    : backend_(backend), store_(backend.store()), relays_(std::move(relays)),
      // One hash at a time: operators are few, and the players' sign-ins keep the memory they need.
      hasher_(backend.settings().argon2_opslimit, backend.settings().argon2_memlimit_bytes, 1),
      sessions_(backend.store(), backend.clock(), hasher_, session_ttl_ms),
      metrics_(std::make_shared<api::Metrics>(std::vector<std::string>{"console"})) {}

// Jobs on the workers hold `this`, so the router waits until the last has counted itself out. The
// workers must still be running at that point: a posted job that never runs would keep this
// waiting forever.
ConsoleRouter::~ConsoleRouter() {
    std::unique_lock lock(in_flight_mutex_);
    all_done_.wait(lock, [this] { return in_flight_ == 0; });
}

// `done` is called either on the calling thread, for the static answers, or on a worker, so it has
// to work from both.
void ConsoleRouter::dispatch(ApiRequest request, Done done) {
    // The stylesheet and the script are the same for everyone: answered at once.
    if (request.method == "GET" && request.path == "/console.css") {
        return done(with_guards({200, "text/css; charset=utf-8", std::string(console_css), std::nullopt}));
    }
    if (request.method == "GET" && request.path == "/console.js") {
        return done(with_guards({200, "text/javascript; charset=utf-8", std::string(console_js), std::nullopt}));
    }
    // Answered here because handle() would redirect the browser's request for an icon to /login,
    // which sets the sign-in cookie.
    if (request.path == "/favicon.ico") return done(with_guards({404, "text/plain; charset=utf-8", "", std::nullopt}));
    {
        // Counted before the job is posted, so the destructor cannot see zero while a job is
        // waiting in the queue.
        std::lock_guard lock(in_flight_mutex_);
        ++in_flight_;
    }
    // Handling a request may hash a password, query the database or call a relay, all of which
    // would hold up a connection thread. Request and callback are moved into the job, which
    // outlives this call.
    boost::asio::post(backend_.workers(), [this, request = std::move(request), done = std::move(done)] {
        ApiResponse response;
        // An exception must not leave the job, so it becomes an answer: 503 for the store, 500 for
        // anything else. The reason goes to the log only, never into the page.
        try {
            response = handle(request);
        } catch (const store::StoreError& error) {
            spdlog::error("console event=store_failed path={} reason={}", server::log_value(request.path),
                          server::log_value(error.what()));
            response =
                html_response("<!doctype html><title>Unavailable</title><p>The database is unavailable; try again later.", 503);
        } catch (const std::exception& error) {
            spdlog::error("console event=failed path={} reason={}", server::log_value(request.path),
                          server::log_value(error.what()));
            response = html_response("<!doctype html><title>Failed</title><p>The request could not be completed.", 500);
        }
        done(with_guards(std::move(response)));
        // Counted down only after done(), so the destructor also waits for the answer to be handed
        // over. The notice is given with the mutex held: the destructor cannot return before it is
        // released, so all_done_ still exists during the call.
        std::lock_guard lock(in_flight_mutex_);
        if (--in_flight_ == 0) all_done_.notify_all();
    });
}

// Shown for a first visit and again after each failed attempt, with the problem and the matching
// status.
ApiResponse ConsoleRouter::sign_in_form(const ApiRequest& request, const std::string& problem, unsigned status) {
    // The sign-in form's token is a cookie of its own, so a page elsewhere cannot post the form. One
    // the browser holds is kept: another tab, or a request the browser makes on its own (its icon),
    // must not make the form on screen out of date.
    auto token = cookie_value(request.cookie, sign_in_cookie);
    // A fresh secret is made just to compare lengths: a missing cookie, or one of another length,
    // is replaced, and one of the right length is kept as it is.
    if (token.size() != api::random_secret().size()) token = api::random_secret();
    auto response = html_response(sign_in_page(token, problem), status);
    // Set again on each showing, so the hour starts anew while the form is in use.
    response.headers.emplace_back("Set-Cookie", cookie(sign_in_cookie, token, "/login", 3600));
    return response;
}

// The form is accepted when its hidden field equals the sign-in cookie. This is checked before the
// password, so a form that fails it costs no hash and does not reach the sessions.
ApiResponse ConsoleRouter::sign_in(const ApiRequest& request) {
    const auto form = api::Form::parse(request.body);
    const auto expected = cookie_value(request.cookie, sign_in_cookie);
    // The test for an empty cookie matters: a request with neither cookie nor field would
    // otherwise compare two empty strings.
    if (!form || expected.empty() || !api::same_secret(form->get("csrf").value_or(""), expected)) {
        return sign_in_form(request, "The sign-in form was out of date; sign in again.", 403);
    }
    const auto name = form->get("name").value_or("");
    const auto password = form->get("password").value_or("");
    const auto result = sessions_.sign_in(name, password, request.client_address);
    if (result.outcome == OperatorSessions::Outcome::limited) {
        return sign_in_form(request, "Too many attempts; try again later.", 429);
    }
    // A wrong name and a wrong password get the same answer, so the page does not tell which
    // operators exist.
    if (result.outcome == OperatorSessions::Outcome::refused) return sign_in_form(request, "Wrong name or password.", 401);
    auto response = see_other("/accounts");
    // Max-Age is in seconds: a setting of 3,600,000 ms becomes 3600. The division drops any
    // fraction of a second.
    const auto ttl_s = backend_.settings().console.session_ttl_ms / 1000;
    response.headers.emplace_back("Set-Cookie", cookie(session_cookie, result.token, "/", ttl_s));
    // The sign-in token has served its purpose and is removed; the path has to be "/login" again,
    // or the browser would keep the old cookie.
    response.headers.emplace_back("Set-Cookie", cookie(sign_in_cookie, "", "/login", 0));
    return response;
}

// The checks build on each other: what reaches get() has a valid session, and what reaches post()
// also has a matching form token, so neither checks again.
ApiResponse ConsoleRouter::handle(const ApiRequest& request) {
    const bool posted = request.method == "POST";
    if (!posted && request.method != "GET") return html_response("<!doctype html><p>GET or POST only.", 405);
    // Comes before the /login branch so that it covers the sign-in form as well.
    if (posted && cross_site(request)) {
        spdlog::warn("console event=cross_site_refused path={} origin={}", server::log_value(request.path),
                     server::log_value(request.origin));
        return html_response("<!doctype html><title>Refused</title><p>Forms from another site are refused.", 403);
    }
    // Handled before the session is looked up; otherwise the redirect for visitors without a
    // session would lead back to itself.
    if (request.path == "/login") return posted ? sign_in(request) : sign_in_form(request, "", 200);

    const auto token = cookie_value(request.cookie, session_cookie);
    const auto who = sessions_.operator_of(token);
    if (!who) return see_other("/login");
    const Signed signed_in{*who, token};
    // A GET gets no token check, so nothing under get() may change data.
    if (!posted) return get(signed_in, request);

    const auto form = api::Form::parse(request.body);
    // The expected token is computed from the session cookie, so a form opened under an earlier
    // session is refused after a new sign-in.
    if (!form || !api::same_secret(form->get("csrf").value_or(""), OperatorSessions::form_token(token))) {
        spdlog::warn("console event=form_refused operator={} path={}", server::log_value(who->name),
                     server::log_value(request.path));
        return html_response("<!doctype html><title>Refused</title><p>This form is out of date or came from elsewhere: "
                             "<a href=\"/accounts\">start again</a>.",
                             403);
    }
    return post(signed_in, request, *form);
}

// Reads only. Paths are tried in order, with the exact ones before their prefixes, and anything
// unmatched falls to the 404 page at the end.
ApiResponse ConsoleRouter::get(const Signed& operator_, const ApiRequest& request) {
    const auto& path = request.path;
    if (path == "/") return see_other("/accounts");
    if (path == "/accounts") {
        const auto query = api::query_value(request.query, "q").value_or("");
        return html_response(accounts_page(operator_.frame("accounts"), query, store_.search_accounts(query, 50)));
    }
    if (path.starts_with("/accounts/")) {
        const auto id = api::parse_id(path.substr(std::string("/accounts/").size()));
        const auto account = id ? store_.find_account(*id) : std::nullopt;
        // The computer's account is treated as if it did not exist; post() leaves it out in the
        // same way, so it can be neither viewed nor changed here.
        if (!account || account->id == store::computer_account_id) {
            return html_response(
                page(operator_.frame("accounts"), "No such account", "<p><a href=\"/accounts\">Accounts</a></p>"), 404);
        }
        return html_response(account_page(operator_.frame("accounts"), *account, store_.wallet_history(account->id, 50),
                                          notice_for(request.query)));
    }
    if (path == "/tournaments") return html_response(tournaments_page(operator_.frame("tournaments"), store_.list_tournaments()));
    if (path.starts_with("/tournaments/")) {
        const auto id = api::parse_id(path.substr(std::string("/tournaments/").size()));
        const auto edition = api::parse_id(api::query_value(request.query, "edition").value_or(""));
        // The newest edition is fetched even when another is asked for, because the bracket page
        // needs its number.
        const auto newest = id ? store_.edition_view(*id, std::nullopt) : std::nullopt;
        // With "?edition=3" and a newest edition of 5, `view` is edition 3 and the page is also
        // told 5. Without a usable number the newest is shown. `view` is set only if `newest` is,
        // which makes reading newest->edition further down valid.
        const auto view = newest && edition ? store_.edition_view(*id, static_cast<int>(*edition)) : newest;
        if (!view) {
            return html_response(
                page(operator_.frame("tournaments"), "No such edition", "<p><a href=\"/tournaments\">Tournaments</a></p>"), 404);
        }
        return html_response(bracket_page(operator_.frame("tournaments"), *view, newest->edition.edition));
    }
    if (path == "/relays")
        return html_response(relays_page(operator_.frame("relays"), relays_->rooms(), notice_for(request.query)));
    if (path == "/relays.json") {
        // The live counts the rooms page shows, refreshed by its script.
        api::Json nodes = api::Json::array();
        // The nodes are listed in the order of rooms(), as on the rooms page, where each section
        // carries its position. An unreachable node reports zeros, and "reachable" tells these
        // from a node that is really empty.
        for (const auto& node : relays_->rooms()) {
            nodes.push_back({{"reachable", node.rooms.has_value()},
                             {"connections", node.rooms ? node.rooms->value("connections", 0) : 0},
                             {"rooms", node.rooms ? node.rooms->value("room_count", 0) : 0}});
        }
        return api::json_response(nodes);
    }
    if (path == "/audit") return html_response(audit_page(operator_.frame("audit"), store_.audit_log(200)));
    return html_response(page(operator_.frame(""), "Not found", "<p><a href=\"/accounts\">Accounts</a></p>"), 404);
}

// Expects that handle() has checked session and form token.
ApiResponse ConsoleRouter::post(const Signed& operator_, const ApiRequest& request, const api::Form& form) {
    const auto& path = request.path;
    if (path == "/logout") {
        // The session is ended on the server as well as in the browser; clearing the cookie alone
        // would leave the token valid.
        sessions_.sign_out(operator_.token);
        spdlog::info("console event=signed_out operator={}", server::log_value(operator_.who.name));
        auto response = see_other("/login");
        response.headers.emplace_back("Set-Cookie", cookie(session_cookie, "", "/", 0));
        return response;
    }
    if (path.starts_with("/accounts/")) {
        const auto rest = path.substr(std::string("/accounts/").size());
        const auto slash = rest.find('/');
        // "/accounts/7/disable" leaves "7/disable", which splits into id 7 and action "disable".
        // Without a slash there is no id, so the substr(slash + 1) below is never reached with
        // npos.
        const auto id = slash == std::string::npos ? std::nullopt : api::parse_id(rest.substr(0, slash));
        if (id && *id != store::computer_account_id) return account_action(operator_, *id, rest.substr(slash + 1), form);
    }
    // Only these two names are let through, because relay_action() puts the name into the path it
    // calls on the relay.
    if (path == "/relays/close_room" || path == "/relays/remove_player") {
        return relay_action(operator_, path.substr(std::string("/relays/").size()), form);
    }
    return html_response(page(operator_.frame(""), "Not found", "<p><a href=\"/accounts\">Accounts</a></p>"), 404);
}

// Looks the account up first, so that an unknown id changes nothing. Each branch does its work,
// then writes the audit entry, then redirects; if the work throws, no entry claims it was done.
ApiResponse ConsoleRouter::account_action(const Signed& operator_, store::AccountId id, const std::string& action,
                                          const api::Form& form) {
    const auto account = store_.find_account(id);
    const auto back = "/accounts/" + std::to_string(id);
    if (!account) return html_response(page(operator_.frame("accounts"), "No such account", ""), 404);
    const auto target = "account " + std::to_string(id);
    const auto now = backend_.clock().now_ms();
    if (action == "disable" || action == "enable") {
        store_.set_disabled(id, action == "disable");
        audit(operator_, action, target, "");
        // Adding "d" turns the action into its outcome code: "disable" becomes "disabled" and
        // "enable" becomes "enabled", both known to notice_for().
        return see_other(back + "?done=" + action + "d");
    }
    if (action == "end_sessions") {
        // What "log out everywhere" does: every session and remembered device of the account ends.
        const int ended = store_.end_account_sessions(id);
        audit(operator_, "end_sessions", target, std::to_string(ended) + " ended");
        return see_other(back + "?done=sessions_ended&n=" + std::to_string(ended));
    }
    if (action == "lift_lockout") {
        const int lifted = backend_.accounts().lift_lockout(account->email);
        audit(operator_, "lift_lockout", target, std::to_string(lifted) + " counts cleared");
        return see_other(back + "?done=lockout_lifted&n=" + std::to_string(lifted));
    }
    if (action == "grant") {
        const auto coins = whole_number(form.get("coins").value_or(""));
        const auto reason = form.get("reason").value_or("");
        const auto problem = server::text_problem("The reason", reason, server::TextRule::any);
        // A negative amount down to -max_grant is valid and takes coins; 0 is refused as it would
        // change nothing. The reason's length is counted in bytes.
        if (!coins || *coins == 0 || *coins > max_grant || *coins < -max_grant || reason.empty() || reason.size() > 200 ||
            problem) {
            // Answered with the page itself and not a redirect, because the specific problem could
            // not be passed through the fixed texts of notice_for().
            return html_response(account_page(operator_.frame("accounts"), *account, store_.wallet_history(id, 50),
                                              {problem.value_or("Give a whole number of coins (not 0) and a reason."), true}),
                                 400);
        }
        // The operator's name is put before the reason, so the wallet entry itself shows who made
        // the change and that it came from the console.
        const auto change = store_.grant(id, *coins, "console " + operator_.who.name + ": " + reason, now);
        const bool applied = change.outcome == store::WalletOutcome::applied;
        // A refused grant is recorded too, marked as such, so the audit log shows attempts as well
        // as changes.
        audit(operator_, "grant", target,
              "coins " + std::to_string(*coins) + ", reason: " + reason + (applied ? "" : " (refused: below zero)"));
        return see_other(back + (applied ? "?done=granted" : "?done=below_zero"));
    }
    return html_response(page(operator_.frame("accounts"), "Not found", ""), 404);
}

// Passes an operator's action on to one relay. `action` must be one of the two names post() lets
// through.
ApiResponse ConsoleRouter::relay_action(const Signed& operator_, const std::string& action, const api::Form& form) {
    const auto node_index = whole_number(form.get("node").value_or(""));
    const auto room = form.get("room").value_or("");
    const auto message = form.get("message").value_or("");
    const auto urls = relays_->urls();
    // The node number comes from the form and is used as an index, so it is checked against the
    // list first: with two relays only 0 and 1 pass.
    if (!node_index || *node_index < 0 || static_cast<std::size_t>(*node_index) >= urls.size() || room.empty() ||
        message.empty() || message.size() > 300 || server::text_problem("The message", message, server::TextRule::any)) {
        return html_response(relays_page(operator_.frame("relays"), relays_->rooms(),
                                         {"Give the players a message (at most 300 characters).", true}),
                             400);
    }
    const auto index = static_cast<std::size_t>(*node_index);
    // The nested braces make a JSON object, not an array, because each inner pair begins with a
    // string.
    api::Json body{{"room", room}, {"message", message}};
    std::string target = "room " + room + " on " + urls[index];
    if (action == "remove_player") {
        const auto actor = api::parse_id(form.get("actor").value_or(""));
        if (!actor) return html_response(page(operator_.frame("relays"), "No such player", ""), 400);
        body["actor"] = *actor;
        // The audit target is extended from the front, giving for example "actor 3 of room Lobby
        // on" followed by the relay's URL.
        target = "actor " + std::to_string(*actor) + " of " + target;
    }
    // An empty result means the relay did as asked; otherwise it holds the reason. That reason
    // goes to the audit log, while the operator sees the fixed text for "relay_refused".
    const auto refused = relays_->call(index, "/operator/" + action, body);
    audit(operator_, action, target, "message: " + message + (refused ? " (refused: " + *refused + ")" : ""));
    if (refused) return see_other("/relays?done=relay_refused");
    return see_other(action == "close_room" ? "/relays?done=room_closed" : "/relays?done=player_removed");
}

// Writes each action to the log first and then to the store, so the log line exists even if the
// store fails. `action` goes into the log without log_value(), so callers must pass only known
// names, as the two action methods do.
void ConsoleRouter::audit(const Signed& operator_, const std::string& action, const std::string& target,
                          const std::string& detail) {
    spdlog::info("console event=action operator={} action={} target={} detail={}", server::log_value(operator_.who.name), action,
                 server::log_value(target), server::log_value(detail));
    store_.audit({backend_.clock().now_ms(), operator_.who.name, action, target, detail});
}

} // namespace wickspin::console
