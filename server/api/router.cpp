/*
 * Takes each HTTP request to a single answer, driven by one table of endpoints. dispatch() asks
 * route() for a decision on the calling thread: either a ready answer, such as a refusal, a web
 * file or the metrics, or an endpoint with its parsed form. Endpoints run on the worker pool
 * inside guarded(), which turns exceptions into refusals, and may hand slow work to another pool.
 * Both ways end in the same closure, which counts the answer, applies CORS and calls the caller's
 * callback. Pointers into the table identify endpoints and their metrics, so it must not change
 * once built.
 */
#include "server/api/router.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include <boost/asio/post.hpp>
#include <spdlog/spdlog.h>

#include "server/api/reset_pages.h"
#include "server/api/secrets.h"
#include "server/common/outside_text.h"
#include "server/common/terminal_text.h"
#include "server/store/sql_connection.h"

namespace wickspin::api {

namespace {

constexpr std::string_view tournament_list_path = "/api/tournament_list_api.php";
constexpr std::string_view metrics_path = "/metrics";

// Compares the media type without case or parameters: "Application/X-WWW-Form-Urlencoded ;
// charset=UTF-8" is cut at the semicolon, lowered, and loses the space left at its end, so it
// matches. With no semicolon, find() gives npos and the whole text is kept.
bool is_form(std::string_view content_type) {
    std::string lowered(content_type.substr(0, content_type.find(';')));
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    while (!lowered.empty() && lowered.back() == ' ') lowered.pop_back();
    return lowered == "application/x-www-form-urlencoded";
}

std::int64_t micros_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// The handlers keep references to the services and health checks, not copies, so those must
// outlive the router and its queued jobs.
std::vector<Router::Route> Router::build_routes(AccountService& accounts, TournamentService& tournaments, WalletService& wallet,
                                                const HealthChecks& health) {
    const auto form = Body::form;
    const auto account = [&accounts](auto method) {
        return [&accounts, method](const Form& f, const CallContext& c) { return (accounts.*method)(f, c); };
    };
    // The reset link's pages answer in HTML, their refusals too: a browser shows them.
    const auto page_refusal = [](unsigned status, const std::string& message) {
        return reset_message_page(status, "This link cannot be used now", message);
    };
    const auto tournament = [&tournaments](auto method) {
        return [&tournaments, method](const Form& f, const CallContext& c) { return (tournaments.*method)(f, c); };
    };
    // Each row reads: path, method, body kind, required fields, needs_caller, handler, then
    // optionally needs_relay and a refusal of its own. A path may have several rows with different
    // methods; a 405 then uses the first row's refusal, which is why both reset confirmation rows
    // carry page_refusal.
    return {
        {"/api/login_api.php", "POST", form, {"email", "password"}, false, account(&AccountService::login)},
        {"/api/signup_api.php", "POST", form, {"name", "email", "password", "type"}, false, account(&AccountService::signup)},
        {"/spinwicket/api/signup_api.php",
         "POST",
         form,
         {"name", "type", "soacial_id", "access_token"},
         false,
         account(&AccountService::social_signup),
         false,
         [](unsigned, const std::string& message) { return AccountService::social_refusal(message); }},
        {"/api/reset_password_api.php", "POST", form, {"email", "password"}, false, account(&AccountService::request_reset)},
        {AccountService::confirm_path,
         "GET",
         Body::none,
         {},
         false,
         [&accounts](const Form&, const CallContext& c) { return accounts.confirm_page(c); },
         false,
         page_refusal},
        {AccountService::confirm_path,
         "POST",
         form,
         {"secret", "password"},
         false,
         account(&AccountService::confirm_reset),
         false,
         page_refusal},
        {"/api/device_sign_in", "POST", form, {"device_token"}, false, account(&AccountService::device_sign_in)},
        {"/api/logout", "POST", form, {"device_token"}, true, account(&AccountService::logout)},
        {"/api/logout_everywhere",
         "POST",
         Body::none,
         {},
         true,
         [&accounts](const Form&, const CallContext& c) { return accounts.logout_everywhere(c); }},
        {"/api/session",
         "GET",
         Body::none,
         {},
         true,
         [&accounts](const Form&, const CallContext& c) { return accounts.session_owner(c); }},
        {std::string(tournament_list_path),
         "GET",
         Body::none,
         {},
         false,
         [&tournaments](const Form&, const CallContext&) { return tournaments.list(); }},
        {"/api/joined_tournament_api.php",
         "POST",
         form,
         {"tournament_id", "user_id", "name"},
         true,
         tournament(&TournamentService::join)},
        {"/api/joined_tournament_list_api.php", "POST", form, {"user_id"}, true, tournament(&TournamentService::my_contests)},
        {"/api/joined_tournament_user_list_api.php",
         "POST",
         form,
         {"tournament_id"},
         true,
         tournament(&TournamentService::league_players)},
        {"/api/joined_league_api.php",
         "POST",
         form,
         {"league_name", "tournament_id", "player1_id", "player2_id"},
         true,
         tournament(&TournamentService::join_league)},
        {"/api/semi_final_player_list_api.php",
         "POST",
         form,
         {"tournament_id"},
         true,
         tournament(&TournamentService::semifinal_players)},
        {"/api/final_player_list_api.php", "POST", form, {"tournament_id"}, true, tournament(&TournamentService::final_players)},
        {"/api/update_league_winner_in_semifinal_match_api.php",
         "POST",
         form,
         {"tbl_league_id", "winner_id", "tournament_id"},
         true,
         tournament(&TournamentService::league_winner)},
        {"/api/update_semi_final_winner_in_final_match_api.php",
         "POST",
         form,
         {"tournament_id", "tbl_semii_final_match_id", "winner_id"},
         true,
         tournament(&TournamentService::semifinal_winner)},
        {"/api/update_winner_in_final_match_api.php",
         "POST",
         form,
         {"tbl_final_match_id", "winner_id", "tournament_id"},
         true,
         tournament(&TournamentService::final_winner)},
        {"/api/wallet", "GET", Body::none, {}, true, [&wallet](const Form&, const CallContext& c) { return wallet.wallet(c); }},
        // No fields: whatever body comes is ignored.
        {"/api/daily_gift",
         "POST",
         Body::none,
         {},
         true,
         [&wallet](const Form&, const CallContext& c) { return wallet.claim_daily_gift(c); }},
        {"/api/internal/match_stake",
         "POST",
         form,
         {"match_key", "user_id", "room"},
         false,
         [&wallet](const Form& f, const CallContext& c) { return wallet.take_stake(f, c); },
         true},
        {"/api/internal/match_refund",
         "POST",
         form,
         {"match_key", "start", "user_id"},
         false,
         [&wallet](const Form& f, const CallContext& c) { return wallet.give_back_stake(f, c); },
         true},
        {TournamentService::history_path, "POST", form, {"user_id"}, true, tournament(&TournamentService::history)},
        {"/healthz", "GET", Body::none, {}, false, [&health](const Form&, const CallContext&) { return health.answer(); }},
        {std::string(metrics_path), "GET", Body::none, {}, false, nullptr},
    };
}

// Names follow the table's order, with one more at the end: for a table of 3 routes, indexes 0 to
// 2 are endpoints and 3 is "unknown", the index metric_index() gives when there is no route.
std::vector<std::string> Router::metric_names(const std::vector<Route>& routes) {
    std::vector<std::string> names;
    for (const auto& route : routes) names.push_back(route.method + " " + route.path);
    names.emplace_back("unknown");
    return names;
}

// Members are initialised in the order the class declares them, whatever is written here: routes_
// comes before metrics_, so the table is complete when metric_names() reads it.
Router::Router(AccountService& accounts, TournamentService& tournaments, WalletService& wallet, SessionTokens& sessions,
               const HealthChecks& health, boost::asio::thread_pool& workers, std::string relay_key)
    : sessions_(sessions), tournaments_(tournaments), workers_(workers), relay_key_(std::move(relay_key)),
      routes_(build_routes(accounts, tournaments, wallet, health)), metrics_(std::make_shared<Metrics>(metric_names(routes_))) {}

// Sets plain members that route() and the closing step of dispatch() read without a lock, some of
// it on worker threads, so it belongs before the first request.
void Router::serve_web(const WebFiles* files, std::vector<std::string> origins) {
    web_ = files;
    cors_ = Cors(std::move(origins));
}

// With no key configured, everybody is refused before any comparison; otherwise an empty bearer
// would equal the empty key.
bool Router::from_relay(const ApiRequest& request) const {
    return !relay_key_.empty() && request.bearer_token && same_secret(*request.bearer_token, relay_key_);
}

// A path match with the wrong method does not end the search, since a later row may hold the same
// path with the right one. A null result means 405 when path_known is true and 404 when it is
// false.
const Router::Route* Router::find(std::string_view path, std::string_view method, bool& path_known) const {
    path_known = false;
    for (const auto& route : routes_) {
        if (route.path != path) continue;
        path_known = true;
        if (route.method == method) return &route;
    }
    return nullptr;
}

ApiResponse Router::refuse(const Route* route, unsigned status, const std::string& message) {
    return route && route->refuse ? route->refuse(status, message) : refusal(status, message);
}

std::size_t Router::metric_index(const Route* route) const {
    return route ? static_cast<std::size_t>(route - routes_.data()) : routes_.size();
}

// The order of the checks matters. Preflights and web files are recognised by method and path
// prefix, so they are taken before a missing route becomes a 404. The relay's key is checked
// before the body, so a caller without it gets 401 whatever form it sent.
Router::Routing Router::route(const ApiRequest& request) const {
    bool path_known = false;
    const Route* route = find(request.path, request.method, path_known);
    // Keeps the matched route beside the ready answer, so dispatch() counts a refused form under
    // its endpoint. Where find() gave null, as for an unknown path or a wrong method, the answer
    // is counted as "unknown".
    const auto answer = [&route](ApiResponse response) { return Routing{route, std::move(response), {}}; };
    if (request.method == "OPTIONS") return answer(cors_.preflight(request.origin));
    if (web_ && (request.path == "/play" || request.path.starts_with(WebFiles::prefix))) {
        if (request.method != "GET") return answer(refusal(405, "Method " + request.method + " is not allowed here"));
        if (request.path == "/play") {
            ApiResponse moved{301, "text/plain", "", std::nullopt};
            moved.headers.emplace_back("Location", std::string(WebFiles::prefix));
            return answer(std::move(moved));
        }
        return answer(web_->answer(request));
    }
    if (!route) {
        if (!path_known) return answer(refusal(404, "No such endpoint"));
        // path_known says that a row with this path exists, so the search cannot come back empty
        // and its result can be dereferenced.
        const auto same_path =
            std::find_if(routes_.begin(), routes_.end(), [&](const Route& r) { return r.path == request.path; });
        return answer(refuse(&*same_path, 405, "Method " + request.method + " is not allowed here"));
    }
    // Has to be answered here, because this row's handler is null and calling it would throw. It
    // also lets the metrics be read while every worker is occupied.
    if (route->path == metrics_path)
        return answer(ApiResponse{200, "text/plain; version=0.0.4", metrics_->render(), std::nullopt});
    // A cached list saves the trip to the worker pool. On a miss the request goes on like any
    // endpoint without a form, and list() runs on a worker.
    if (route->path == tournament_list_path) {
        if (auto cached = tournaments_.cached_list()) return answer(std::move(*cached));
    }
    if (route->needs_relay && !from_relay(request)) {
        return answer(refusal(401, relay_key_.empty() ? "This endpoint is disabled: the backend has no service key"
                                                      : "This endpoint is for the relay: send its service key as "
                                                        "Authorization: Bearer"));
    }
    if (route->body != Body::form) return Routing{route, std::nullopt, {}};
    if (!is_form(request.content_type)) {
        return answer(refuse(route, 415, "The body must be a form (application/x-www-form-urlencoded)"));
    }
    auto parsed = Form::parse(request.body);
    if (!parsed) return answer(refuse(route, 400, "The body is not a well-formed form"));
    // The first problem found ends the check. Fields outside the list are passed on without it, so
    // an endpoint that reads an optional one has to allow for its absence and its content.
    for (const auto& field : route->fields) {
        const auto value = parsed->get(field);
        if (!value) return answer(refuse(route, 400, "Missing form field \"" + field + "\""));
        // What reaches an endpoint is text both database engines store whole.
        if (auto problem = server::text_problem("The form field \"" + field + "\"", *value, server::TextRule::any)) {
            return answer(refuse(route, 400, *problem));
        }
    }
    return Routing{route, std::nullopt, std::move(*parsed)};
}

// An answer or a refusal is returned, while a Handoff is put in `handoff` and the returned
// response is then a blank. Callers that may get a handoff therefore look at it before using the
// response. The route must not be null, as the log lines read its path.
ApiResponse Router::guarded(const Route* route, const std::function<Outcome()>& work, std::optional<Handoff>& handoff) {
    try {
        auto outcome = work();
        if (auto* answer = std::get_if<ApiResponse>(&outcome)) return std::move(*answer);
        handoff = std::move(std::get<Handoff>(outcome));
        return {};
    } catch (const store::StoreBusy& error) {
        // Nothing is down: another writer held the database past the wait. Soon is fine.
        spdlog::warn("http event=store_busy path={} reason={}", route->path, server::log_value(error.what()));
        auto busy = refuse(route, 503, "The database is busy; try again in a moment");
        busy.retry_after_s = 1;
        return busy;
    } catch (const store::StoreError& error) {
        spdlog::error("http event=store_failed path={} reason={}", route->path, server::log_value(error.what()));
        return refuse(route, 503, "The database is unavailable; try again later");
    } catch (const std::exception& error) {
        spdlog::error("http event=failed path={} reason={}", route->path, server::log_value(error.what()));
        return refuse(route, 500, "The request could not be completed");
    }
}

// Queued jobs capture `this` and a pointer into the table, so the router has to live until the
// pools have run or dropped them.
void Router::dispatch(ApiRequest request, Done done) {
    const auto start = std::chrono::steady_clock::now();
    auto routing = route(request);
    // The index and origin are taken now, because the request is moved into the job further down.
    // The time is measured from the start of dispatch(), so it includes any wait in a pool's
    // queue.
    auto finish = [this, start, index = metric_index(routing.route), origin = request.origin,
                   done = std::move(done)](ApiResponse response) {
        metrics_->count(index, response.status, micros_since(start));
        cors_.allow(origin, response);
        done(std::move(response));
    };
    if (routing.answer) {
        finish(std::move(*routing.answer));
        return;
    }
    const Route* route = routing.route;
    Form form = std::move(routing.form);
    // Counted before posting, since a worker could otherwise finish the job before it was counted
    // as started. A job waiting in the queue is therefore counted too.
    metrics_->job_started();
    boost::asio::post(workers_,
                      [this, route, form = std::move(form), request = std::move(request), finish = std::move(finish)]() mutable {
                          std::optional<Handoff> handoff;
                          auto response = guarded(
                              route,
                              [&]() -> Outcome {
                                  CallContext context{std::nullopt, request.client_address, request.query, {}};
                                  // The lookup happens here and not in route() because
                                  // account_of() asks the store, which may block. A missing or
                                  // unknown token does not stop the run: the caller stays empty
                                  // and the endpoint decides what that means.
                                  if (route->needs_caller && request.bearer_token) {
                                      context.caller = sessions_.account_of(*request.bearer_token);
                                      context.session_token = *request.bearer_token;
                                  }
                                  return route->run(form, context);
                              },
                              handoff);
                          metrics_->job_finished();
                          if (!handoff) {
                              finish(std::move(response));
                              return;
                          }
                          // The slow rest waits on its own pool's threads; when that pool is full the caller hears so at once.
                          auto work = std::move(handoff->work);
                          auto* pool = handoff->pool;
                          auto busy = std::move(handoff->busy);
                          // The job takes the work and a copy of finish; the original stays here
                          // in case the pool turns the job away. The context is already gone and
                          // the form and request go with this worker's job, so handed-off work
                          // must own whatever it needs from them.
                          auto job = [this, route, work = std::move(work), finish]() mutable {
                              metrics_->job_started();
                              std::optional<Handoff> again;
                              auto answer = guarded(
                                  route, [&]() -> Outcome { return work(); }, again);
                              metrics_->job_finished();
                              finish(std::move(answer));
                          };
                          // One side answers: an accepted job calls finish itself later, and a
                          // rejected one leaves that to this thread.
                          if (!pool->try_post(std::move(job))) {
                              spdlog::warn("http event=pool_full pool={} path={}", pool->name(), route->path);
                              finish(std::move(busy));
                          }
                      });
}

} // namespace wickspin::api
