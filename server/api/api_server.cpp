#include "server/api/api_server.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <thread>

#include <boost/asio/post.hpp>
#include <spdlog/spdlog.h>

#include "server/api/database_sign_in_limits.h"
#include "server/api/in_memory_count_windows.h"
#include "server/api/provider_token_verifier.h"
#include "server/common/listen_address.h"
#include "server/common/private_files.h"
#include "server/common/ready_file.h"
#include "server/common/terminal_text.h"
#include "server/common/usable_cores.h"
#include "server/store/open_store.h"

namespace wickspin::api {

namespace {
std::unique_ptr<store::Store> open_configured_store(const ApiSettings& settings) {
    // The outbox lives there with either engine; the SQLite store makes its own file's folder.
    const bool sqlite_folder = settings.database_url.empty() && settings.sqlite_path().parent_path() == settings.data_dir;
    if (!sqlite_folder) server::make_private_folder(settings.data_dir);
    store::StoreLocation location{settings.database_url, settings.sqlite_path(), settings.db_connections};
    return store::open_store(location,
                             {settings.migrate_at_start ? store::SchemaUse::migrate : store::SchemaUse::require_current, true});
}

// Trusted proxies carry many callers, and the exempt addresses (the relay beside the api) many
// players: neither is limited per address.
std::shared_ptr<server::ConnectionBudget> make_connection_budget(const ApiSettings& settings) {
    auto unlimited = settings.trusted_proxies;
    unlimited.insert(unlimited.end(), settings.connection_limit_exempt.begin(), settings.connection_limit_exempt.end());
    // Shared because the predicate below keeps a copy of the pointer: the list must live as long
    // as the budget that asks it, well past this function.
    auto exempt = std::make_shared<const TrustedProxies>(unlimited);
    // A max_connections of 0 is passed on as the largest size_t, which in practice means no total
    // limit here.
    return server::ConnectionBudget::create(
        settings.max_connections ? settings.max_connections : std::numeric_limits<std::size_t>::max(),
        settings.max_connections_per_address, [exempt](const boost::asio::ip::address& peer) { return exempt->trusts(peer); });
}

// With PostgreSQL other nodes may share the database, so the limits are counted there; SQLite is
// one process's, which counts them in memory.
std::unique_ptr<SignInLimits> make_sign_in_limits(const ApiSettings& settings, store::Store& store) {
    if (settings.database_url.empty()) return std::make_unique<InMemorySignInLimits>(settings.sign_in_limits());
    return std::make_unique<DatabaseSignInLimits>(store, settings.sign_in_limits());
}

template <class T, class Make> std::unique_ptr<T> or_default(std::unique_ptr<T> given, Make&& make) {
    return given ? std::move(given) : make();
}

// Half the cores by default: the other half stays with the sign-ins, whatever floods the hashing.
std::size_t hash_threads(const ApiSettings& settings) {
    const std::size_t threads = settings.hash_workers ? settings.hash_workers : std::max(1U, server::usable_cores() / 2);
    return settings.hash_queue ? std::min(threads, settings.hash_queue) : threads;
}

// Mails wait for the SMTP server one at a time; so many may wait before new ones are dropped.
constexpr std::size_t mail_queue = 1000;

// The pools' jobs and refusals, for /metrics.
std::string pool_metrics(const std::vector<const BoundedPool*>& pools) {
    std::string text = "# TYPE wickspin_api_pool_jobs gauge\n";
    for (const auto* pool : pools)
        text += "wickspin_api_pool_jobs{pool=\"" + pool->name() + "\"} " + std::to_string(pool->jobs()) + "\n";
    text += "# TYPE wickspin_api_pool_refused_total counter\n";
    for (const auto* pool : pools) {
        text += "wickspin_api_pool_refused_total{pool=\"" + pool->name() + "\"} " + std::to_string(pool->refused()) + "\n";
    }
    return text;
}
} // namespace

std::unique_ptr<Mailer> make_mailer(const ApiSettings& settings) {
    if (!settings.smtp_url.empty()) {
        return std::make_unique<SmtpMailer>(settings.smtp_url, settings.mail_from, settings.smtp_user, settings.smtp_password);
    }
    return std::make_unique<OutboxMailer>(settings.outbox(), settings.mail_from);
}

std::unique_ptr<IdentityVerifier> make_identity_verifier(const ApiSettings& settings) {
    if (settings.social_app_id.empty() || settings.social_app_secret.empty()) {
        spdlog::warn("api event=social_signup_off reason=\"no social_app_id and social_app_secret set\"");
        return std::make_unique<RefusingIdentityVerifier>();
    }
    spdlog::info("api event=social_signup_on app_id={} graph_url={}", settings.social_app_id, settings.social_graph_url);
    return std::make_unique<ProviderTokenVerifier>(ProviderSettings{settings.social_graph_url, settings.social_app_id,
                                                                    settings.social_app_secret, settings.outside_timeout_ms,
                                                                    settings.outside_failures_to_open, settings.outside_open_ms});
}

ApiServer::ApiServer(boost::asio::io_context& io, ApiSettings settings, ApiDependencies dependencies)
    : settings_(std::move(settings)),
      store_(or_default(std::move(dependencies.store), [this] { return open_configured_store(settings_); })),
      clock_(or_default(std::move(dependencies.clock), [] { return std::make_unique<SystemClock>(); })),
      mailer_(or_default(std::move(dependencies.mailer), [this] { return make_mailer(settings_); })),
      verifier_(or_default(std::move(dependencies.verifier), [this] { return make_identity_verifier(settings_); })),
      sign_in_limits_(
          or_default(std::move(dependencies.sign_in_limits), [this] { return make_sign_in_limits(settings_, *store_); })),
      own_limit_windows_(settings_.database_url.empty() ? std::make_unique<InMemoryCountWindows>() : nullptr),
      workers_(2 * AccountService::hashing_slots(settings_)),
      hashing_("hashing", hash_threads(settings_), settings_.hash_queue ? settings_.hash_queue : 32 * hash_threads(settings_)),
      outside_("outside", settings_.outside_workers, settings_.outside_calls), mail_worker_("mail", 1, mail_queue),
      sessions_(*store_, *clock_, settings_.session_lifetimes()),
      accounts_(settings_, *store_, *clock_, sessions_, *mailer_, *verifier_, *sign_in_limits_,
                own_limit_windows_ ? *own_limit_windows_ : static_cast<store::CountWindowStore&>(*store_),
                AccountPools{hashing_, outside_,
                             [this](std::function<void()> job) {
                                 if (!mail_worker_.try_post(std::move(job)))
                                     spdlog::error("mail event=dropped reason=queue_full");
                             }}),
      tournaments_(*store_, *clock_, settings_.tournament_list_cache_ms, !settings_.database_url.empty()),
      wallet_(settings_, *store_, *clock_),
      router_(accounts_, tournaments_, wallet_, sessions_, health_, workers_, settings_.service_key),
      connections_(settings_.io_threads ? settings_.io_threads : server::usable_cores()) {
    store_->ensure_tournaments(settings_.default_start_date, clock_->now_ms());
    tournament_changes_ = store_->listen_for_tournament_changes([this] { tournaments_.forget_cached_list(); });
    tournaments_.rely_on(tournament_changes_.get());
    health_.add("database", [this] { return store_->healthy(); });
    router_.metrics().describe_node(settings_.node_name);
    router_.metrics().add_section([this] { return pool_metrics({&hashing_, &outside_, &mail_worker_}); });
    if (!settings_.web_root.empty()) {
        web_ = std::make_unique<WebFiles>(settings_);
        spdlog::info("api event=web_page path=/play/ files={} origins={}", web_->file_count(), settings_.web_origins.size());
    }
    router_.serve_web(web_.get(), settings_.web_origins);
    SessionLimits limits{settings_.max_body_bytes, std::chrono::milliseconds(settings_.idle_timeout_ms),
                         std::make_shared<TrustedProxies>(settings_.trusted_proxies)};
    connection_budget_ = make_connection_budget(settings_);
    listener_ = std::make_shared<HttpListener>(io, connections_, server::parse_listen_address(settings_.listen), router_, limits,
                                               connection_budget_);
    // Links in mails name the port bound, not the 0 of a listen address that asked for any.
    if (settings_.public_url.empty()) {
        const auto host = listener_->local_endpoint().address();
        settings_.public_url =
            "http://" + (host.is_v6() ? "[" + host.to_string() + "]" : host.to_string()) + ":" + std::to_string(port());
    }
    listener_->start();
    spdlog::info("api event=listening address={} port={} storage={} node={}", settings_.listen, listener_->port(),
                 settings_.database_url.empty() ? "sqlite" : "postgresql", server::log_value(settings_.node_name));
    if (settings_.service_key.empty()) {
        spdlog::warn("api event=relay_stake_disabled reason=\"no service key: set WICKSPIN_SERVICE_KEY or [api] "
                     "service_key, the same for the relay\"");
    }
    if (!settings_.port_file.empty()) server::write_ready_file(settings_.port_file, listener_->local_endpoint());
}

ApiServer::~ApiServer() {
    stop();
    // Requests already on the pools finish before the services they use go away; the workers hand
    // work to the hashing and outside pools, which hand mails on.
    workers_.join();
    hashing_.join();
    outside_.join();
    mail_worker_.join();
    connections_.stop(); // after the workers: their answers are posted to these io_contexts
}

// Ends only the listening; the pools keep running until the destructor. The destructor calls this
// again after an explicit stop, so the listener has to accept a second call.
void ApiServer::stop() { listener_->stop(); }

void ApiServer::reload(const ApiSettings& settings) {
    sign_in_limits_->set_limits(settings.sign_in_limits());
    connection_budget_->set_max_per_address(settings.max_connections_per_address);
}

void ApiServer::drain(std::function<void()> done) {
    constexpr std::chrono::seconds longest_wait{30};
    spdlog::info("api event=draining");
    listener_->drain(longest_wait, std::move(done));
}

} // namespace wickspin::api
