/*
 * Runs one relay from start to stop: the constructor fills the context that listener, heartbeat
 * and sessions share, then starts accepting. stop() ends everything at once, while drain() first
 * lets running matches finish, with check_drain looking again on a timer until it can stop. Both
 * ways end in stop_locked, and stop_mutex_ guards the state of the stop and the drain.
 */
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
    : io_(io), context_(std::make_shared<RelayContext>()) {
    // Built from single fields of settings, so it must come before settings is moved into the
    // context below.
    context_->directory = std::make_shared<RoomDirectory>(
        io, settings.player_ttl, std::move(staker), settings.stake_hold,
        RoomBufferLimits{settings.max_room_buffered, settings.max_room_buffered_bytes}, settings.rejoin_ttl);
    context_->clock = clock ? std::move(clock) : std::make_shared<const SteadyRelayClock>();
    context_->settings = std::move(settings);
    context_->limits.take(context_->settings);
    if (context_->settings.node_name.empty()) context_->settings.node_name = server::node_name({});
    context_->verifier = std::move(verifier);
    if (cluster) {
        context_->directory->watch(cluster);
        // The reader holds the room directory weakly, so the cluster does not keep it alive; once
        // the directory is gone it reports no rooms. It is set before the cluster starts.
        cluster->read_rooms_from([rooms = std::weak_ptr<const RoomDirectory>(context_->directory)] {
            const auto directory = rooms.lock();
            return directory ? directory->snapshot() : std::vector<WatchedRoom>{};
        });
        context_->cluster = std::move(cluster);
        context_->cluster->start();
    }
    // Accepting begins only once the context is complete, since connections use its verifier,
    // limits and directory.
    listener_ = std::make_shared<Listener>(io, endpoint, context_);
    listener_->start();
    heartbeat_ = std::make_shared<Heartbeat>(io, context_);
    heartbeat_->start();
    const auto bound = listener_->local_endpoint();
    spdlog::info("relay event=listening address={} port={}", bound.address().to_string(), bound.port());
}

RelayServer::~RelayServer() { stop(); }

std::function<std::string()> RelayServer::metrics_section() const {
    // Held weakly because the returned function may outlive the relay; it then gives an empty
    // section.
    return [context = std::weak_ptr<const RelayContext>(context_)] {
        const auto alive = context.lock();
        return alive ? render_relay_series(*alive) : std::string();
    };
}

void RelayServer::reload(const server::ServerConfig& config) {
    const auto* table = config.file["relay"].as_table();
    // Read in full before anything changes, so a throw here leaves the present limits in force.
    // Settings other than the limits taken below stay as they were at start.
    const auto settings = read_relay_settings(table ? *table : toml::table{});
    context_->limits.take(settings);
    listener_->set_max_connections_per_address(settings.max_connections_per_address);
}

boost::asio::ip::tcp::endpoint RelayServer::local_endpoint() const { return listener_->local_endpoint(); }

namespace {
// How often a draining relay looks whether its matches are over.
constexpr std::chrono::milliseconds drain_look{100};
// The longest the stop waits for the stakes it gives back to be answered.
constexpr std::chrono::seconds give_back_wait{10};
} // namespace

void RelayServer::drain(std::function<void()> done) {
    {
        const std::lock_guard lock(stop_mutex_);
        if (!stopped_ && !drained_) {
            // Never left empty, because a non-empty drained_ also marks that a drain has begun.
            drained_ = done ? std::move(done) : [] {};
            context_->draining = true;
            context_->directory->begin_drain();
            spdlog::info("relay event=draining running_matches={} grace_ms={}", context_->directory->running_matches(),
                         context_->settings.stop_grace.count());
            context_->registry.close_restarting(true);
            drain_timer_ = std::make_unique<boost::asio::steady_timer>(io_);
            const auto now = std::chrono::steady_clock::now();
            grace_over_ = now + context_->settings.stop_grace;
            // With a grace of 30 s the matches may run until 30 s and the give-backs until 40 s.
            // If the last match ends at 5 s, check_drain brings the second limit forward to 15 s.
            give_backs_over_ = grace_over_ + give_back_wait;
            // A moved-from std::function may still hold something, so it is cleared to keep the
            // test below from calling it.
            done = nullptr;
        }
    }
    if (done) return done(); // stopped or draining already
    check_drain();
}

void RelayServer::check_drain() {
    std::function<void()> done;
    {
        const std::lock_guard lock(stop_mutex_);
        if (stopped_) return;
        const auto now = std::chrono::steady_clock::now();
        auto& directory = *context_->directory;
        if (!matches_ended_ && (directory.running_matches() == 0 || now >= grace_over_)) {
            matches_ended_ = true;
            directory.end_matches();
            context_->registry.close_restarting(false);
            give_backs_over_ = std::min(give_backs_over_, now + give_back_wait);
        }
        // Tested in the same pass as the end of the matches: with no match running and no
        // give-back pending, drain() stops the relay and calls done before it returns.
        if (matches_ended_ && (directory.give_backs_pending() == 0 || now >= give_backs_over_)) {
            if (directory.give_backs_pending() > 0) {
                spdlog::error("relay event=give_backs_unanswered count={}", directory.give_backs_pending());
            }
            stop_locked();
            // Moved out and called after the lock is released, so done may itself call stop().
            done = std::move(drained_);
        } else {
            drain_timer_->expires_after(drain_look);
            drain_timer_->async_wait([this](const boost::system::error_code& error) {
                if (!error) check_drain();
            });
        }
    }
    if (done) done();
}

void RelayServer::stop() {
    const std::lock_guard lock(stop_mutex_);
    stop_locked();
}

// The caller holds stop_mutex_. Later calls return at once, so the destructor can follow a drain
// or a stop. The listener stops before the registry closes its connections, so that new ones do
// not arrive behind the closing.
void RelayServer::stop_locked() {
    if (stopped_) return;
    stopped_ = true;
    if (drain_timer_) drain_timer_->cancel();
    spdlog::info("relay event=stopping connections={}", context_->registry.size());
    listener_->stop();
    heartbeat_->stop();
    context_->directory->stop();
    if (context_->cluster) context_->cluster->stop();
    context_->registry.close_all();
}

} // namespace wickspin::relay
