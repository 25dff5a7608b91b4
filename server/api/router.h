#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/thread_pool.hpp>

#include "server/api/account_service.h"
#include "server/api/api_message.h"
#include "server/api/cors.h"
#include "server/api/health_checks.h"
#include "server/api/metrics.h"
#include "server/api/request_handler.h"
#include "server/api/session_tokens.h"
#include "server/api/tournament_service.h"
#include "server/api/wallet_service.h"
#include "server/api/web_files.h"

namespace wickspin::api {

// Maps a request to its endpoint, refuses malformed ones with a readable 4xx, and runs the
// endpoint's blocking work on the worker pool so the network threads never wait for the database.
class Router final : public RequestHandler {
    struct Route;

public:
    // Where a request goes: the answer it gets without running an endpoint (an unknown path, a
    // refused form, the metrics...), or else the endpoint to run and the form it gets.
    struct Routing {
        const Route* route = nullptr;
        std::optional<ApiResponse> answer;
        Form form;
    };

    // `relay_key` is the service key the relay's calls carry as their bearer; empty: those calls are all refused.
    Router(AccountService& accounts, TournamentService& tournaments, WalletService& wallet, SessionTokens& sessions,
           const HealthChecks& health, boost::asio::thread_pool& workers, std::string relay_key);

    // Serves the browser build at /play/ (`files` outlives the router; null: nothing there) and
    // answers pages of `origins` with CORS.
    void serve_web(const WebFiles* files, std::vector<std::string> origins);

    // Calls `done` exactly once, on a network thread (inline answers) or a worker thread.
    void dispatch(ApiRequest request, Done done) override;
    // The decision of dispatch(), taken on the calling thread; nothing runs and nothing is counted.
    Routing route(const ApiRequest& request) const;
    Metrics& metrics() { return *metrics_; }
    // Shared so that connections outliving the router (queued on a stopped io_context) can still count.
    std::shared_ptr<Metrics> shared_metrics() const override { return metrics_; }

private:
    enum class Body { none, form };
    struct Route {
        std::string path;
        std::string method;
        Body body;
        std::vector<std::string> fields; // every one must be present (it may be empty)
        bool needs_caller;               // resolve the bearer token before running
        std::function<Outcome(const Form&, const CallContext&)> run;
        bool needs_relay = false; // the bearer must be the relay's service key, else 401
        // How this endpoint says no before or around `run`; empty: a readable 4xx or 5xx.
        std::function<ApiResponse(unsigned status, const std::string& message)> refuse = {};
    };

    static std::vector<Route> build_routes(AccountService& accounts, TournamentService& tournaments, WalletService& wallet,
                                           const HealthChecks& health);
    bool from_relay(const ApiRequest& request) const;
    static std::vector<std::string> metric_names(const std::vector<Route>& routes);
    const Route* find(std::string_view path, std::string_view method, bool& path_known) const;
    std::size_t metric_index(const Route* route) const;
    static ApiResponse refuse(const Route* route, unsigned status, const std::string& message);
    // Runs `work` for `route`, turning what it throws into the route's refusal.
    static ApiResponse guarded(const Route* route, const std::function<Outcome()>& work, std::optional<Handoff>& handoff);

    SessionTokens& sessions_;
    TournamentService& tournaments_;
    boost::asio::thread_pool& workers_;
    std::string relay_key_;
    const WebFiles* web_ = nullptr;
    Cors cors_{{}};
    std::vector<Route> routes_;
    std::shared_ptr<Metrics> metrics_;
};

} // namespace wickspin::api
