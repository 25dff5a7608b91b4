#pragma once

#include <functional>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include "server/api/account_service.h"
#include "server/api/api_settings.h"
#include "server/api/bounded_pool.h"
#include "server/api/clock.h"
#include "server/api/health_checks.h"
#include "server/api/http_listener.h"
#include "server/api/identity_verifier.h"
#include "server/api/io_pool.h"
#include "server/api/mailer.h"
#include "server/api/router.h"
#include "server/api/session_tokens.h"
#include "server/api/sign_in_limits.h"
#include "server/api/tournament_service.h"
#include "server/api/wallet_service.h"
#include "server/store/store.h"

namespace wickspin::api {

// What the backend talks to; each one left empty gets the production default from the settings.
struct ApiDependencies {
    std::unique_ptr<store::Store> store;
    std::unique_ptr<Clock> clock;
    std::unique_ptr<Mailer> mailer;
    std::unique_ptr<IdentityVerifier> verifier;
    std::unique_ptr<SignInLimits> sign_in_limits;
};

// The game backend: storage (migrated and with both tournaments present), services, router and
// the HTTP listener on settings.listen, serving on `io`'s threads with its own worker pool.
class ApiServer {
public:
    ApiServer(boost::asio::io_context& io, ApiSettings settings, ApiDependencies dependencies = {});
    ~ApiServer();
    ApiServer(const ApiServer&) = delete;
    ApiServer& operator=(const ApiServer&) = delete;

    unsigned short port() const { return listener_->port(); }
    const boost::asio::ip::tcp::endpoint& local_endpoint() const { return listener_->local_endpoint(); }
    store::Store& store() { return *store_; }
    // What the operator console beside the backend works with.
    const ApiSettings& settings() const { return settings_; }
    const Clock& clock() const { return *clock_; }
    AccountService& accounts() { return accounts_; }
    boost::asio::thread_pool& workers() { return workers_; }
    IoPool& connections() { return connections_; }
    // Where other parts of the node add what /healthz checks and what /metrics shows.
    HealthChecks& health_checks() { return health_; }
    Metrics& metrics() { return router_.metrics(); }
    void stop();
    // The limits `settings` (read again on SIGHUP) may change while it runs: the sign-in limits and
    // the per-address connection limit.
    void reload(const ApiSettings& settings);
    // Stops accepting and answers the requests it holds before closing their connections (30 s at
    // most); `done` is called once then, on the io_context.
    void drain(std::function<void()> done);

private:
    ApiSettings settings_;
    std::unique_ptr<store::Store> store_;
    std::unique_ptr<Clock> clock_;
    std::unique_ptr<Mailer> mailer_;
    std::unique_ptr<IdentityVerifier> verifier_;
    std::unique_ptr<SignInLimits> sign_in_limits_;
    std::unique_ptr<store::CountWindowStore> own_limit_windows_; // none when the database keeps them
    boost::asio::thread_pool workers_;
    BoundedPool hashing_;
    BoundedPool outside_;
    BoundedPool mail_worker_;
    SessionTokens sessions_;
    AccountService accounts_;
    TournamentService tournaments_;
    WalletService wallet_;
    HealthChecks health_;
    std::unique_ptr<WebFiles> web_;
    Router router_;
    IoPool connections_;
    std::shared_ptr<server::ConnectionBudget> connection_budget_;
    std::shared_ptr<HttpListener> listener_;
    // Last, so it stops first: its thread calls into tournaments_.
    std::unique_ptr<store::ChangeNotices> tournament_changes_;
};

// The production verifier of social access tokens for `settings`: the provider's token inspection
// when an application id and secret are set, else one that refuses every social sign-up.
std::unique_ptr<IdentityVerifier> make_identity_verifier(const ApiSettings& settings);

// The production mailer for `settings`: SMTP when smtp_url is set, else the outbox folder.
std::unique_ptr<Mailer> make_mailer(const ApiSettings& settings);

} // namespace wickspin::api
