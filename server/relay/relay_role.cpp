/*
 * Turns the server's configuration into a running relay: relay_settings_of reads the settings, and
 * start_relay picks the api to talk to, builds the verifier, the staker and the cluster directory
 * around it, and hands them all to a new RelayServer. The staker and the cluster directory are
 * optional and stay null when there is no service key or no cluster configuration.
 */
#include "server/relay/relay_role.h"

#include <spdlog/spdlog.h>

#include "server/common/listen_address.h"
#include "server/common/node_name.h"
#include "server/relay/backend_match_staker.h"
#include "server/relay/backend_session_verifier.h"
#include "server/relay/cluster/cluster_directory.h"
#include "server/relay/relay_settings.h"

namespace wickspin::relay {

namespace asio = boost::asio;

// A missing [relay] table is read as an empty one, so the defaults apply. The node's name comes
// from [api], not from [relay].
RelaySettings relay_settings_of(const server::ServerConfig& config) {
    const auto* table = config.file["relay"].as_table();
    auto settings = read_relay_settings(table ? *table : toml::table{});
    settings.node_name = server::node_name(config.file["api"]["node_name"].value_or(std::string{}));
    return settings;
}

std::unique_ptr<RelayServer> start_relay(asio::io_context& io, const server::ServerConfig& config, RelaySettings settings,
                                         std::optional<asio::ip::tcp::endpoint> own_api) {
    auto backend = !settings.backend.empty() ? server::parse_listen_address(settings.backend)
                   : own_api                 ? *own_api
                                             : server::parse_listen_address(config.api_listen);
    backend = server::reachable(backend);
    spdlog::info("relay event=backend address={}:{}", backend.address().to_string(), backend.port());
    auto verifier = std::make_unique<BackendSessionVerifier>(io, backend, settings.verify_timeout);
    // Filled in before the staker is chosen, so the check below sees the key from either source,
    // and the server gets the same key in its settings.
    if (settings.service_key.empty()) settings.service_key = config.service_key;
    std::shared_ptr<MatchStaker> staker;
    if (settings.service_key.empty()) {
        spdlog::warn("relay event=no_service_key: match stakes cannot be taken, so matches of signed-in players are "
                     "refused; set WICKSPIN_SERVICE_KEY (or service_key) to the api's key");
    } else {
        staker = std::make_shared<BackendMatchStaker>(io, backend, settings.service_key, settings.stake_timeout);
    }
    std::shared_ptr<cluster::ClusterDirectory> cluster;
    if (config.cluster) {
        spdlog::info("relay event=cluster node={} redis={} key_prefix={} presence_ttl_ms={}", config.cluster->public_url,
                     config.cluster->redis_url, config.cluster->key_prefix, config.cluster->presence_ttl.count());
        cluster = std::make_shared<cluster::ClusterDirectory>(io, *config.cluster);
    }
    // The settings are moved only here, after their timeouts and key have been used above. The
    // null clock makes the server take the steady one.
    return std::make_unique<RelayServer>(io, server::parse_listen_address(config.relay_listen), std::move(settings),
                                         std::move(verifier), std::move(staker), nullptr, std::move(cluster));
}

} // namespace wickspin::relay
