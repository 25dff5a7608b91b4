#include "server/relay/relay_server.h"

#include <spdlog/spdlog.h>

#include "server/common/node_name.h"
#include "server/relay/cluster/cluster_directory.h"
#include "server/relay/heartbeat.h"
#include "server/relay/listener.h"
#include "server/relay/relay_metrics.h"
#include "server/relay/relay_settings.h"

namespace wickspin::relay {

RelayServer::RelayServer(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint, RelaySettings settings,
                         std::unique_ptr<UserVerifier> verifier, std::shared_ptr<MatchStaker> staker,
                         std::shared_ptr<const RelayClock> clock, std::shared_ptr<cluster::ClusterDirectory> cluster)
    : context_(std::make_shared<RelayContext>()) {
    context_->directory =
        std::make_shared<RoomDirectory>(io, settings.player_ttl, std::move(staker), settings.stake_hold,
                                        RoomBufferLimits{settings.max_room_buffered, settings.max_room_buffered_bytes});
    context_->clock = clock ? std::move(clock) : std::make_shared<const SteadyRelayClock>();
    context_->settings = std::move(settings);
    context_->limits.take(context_->settings);
    if (context_->settings.node_name.empty()) context_->settings.node_name = server::node_name({});
    context_->verifier = std::move(verifier);
    if (cluster) {
        context_->directory->watch(cluster);
        cluster->read_rooms_from([rooms = std::weak_ptr<const RoomDirectory>(context_->directory)] {
            const auto directory = rooms.lock();
            return directory ? directory->snapshot() : std::vector<WatchedRoom>{};
        });
        context_->cluster = std::move(cluster);
        context_->cluster->start();
    }
    listener_ = std::make_shared<Listener>(io, endpoint, context_);
    listener_->start();
    heartbeat_ = std::make_shared<Heartbeat>(io, context_);
    heartbeat_->start();
    const auto bound = listener_->local_endpoint();
    spdlog::info("relay event=listening address={} port={}", bound.address().to_string(), bound.port());
}

RelayServer::~RelayServer() { stop(); }

std::function<std::string()> RelayServer::metrics_section() const {
    return [context = std::weak_ptr<const RelayContext>(context_)] {
        const auto alive = context.lock();
        return alive ? render_relay_series(*alive) : std::string();
    };
}

void RelayServer::reload(const server::ServerConfig& config) {
    const auto* table = config.file["relay"].as_table();
    const auto settings = read_relay_settings(table ? *table : toml::table{});
    context_->limits.take(settings);
    listener_->set_max_connections_per_address(settings.max_connections_per_address);
}

boost::asio::ip::tcp::endpoint RelayServer::local_endpoint() const { return listener_->local_endpoint(); }

void RelayServer::stop() {
    if (stopped_) return;
    stopped_ = true;
    spdlog::info("relay event=stopping connections={}", context_->registry.size());
    listener_->stop();
    heartbeat_->stop();
    context_->directory->stop();
    if (context_->cluster) context_->cluster->stop();
    context_->registry.close_all();
}

} // namespace wickspin::relay
