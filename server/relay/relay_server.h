#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "server/common/role.h"
#include "server/relay/match_staker.h"
#include "server/relay/relay_context.h"

namespace wickspin::relay {

class Heartbeat;
class Listener;

// The relay role: its listener, its rooms and its connections on the shared io_context.
class RelayServer final : public server::Role {
public:
    // Without a `clock`, the rate limits run on the steady clock. With a `cluster` directory, the
    // relay is one node of a cluster: it starts the directory and stops it with itself.
    RelayServer(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint, RelaySettings settings,
                std::unique_ptr<UserVerifier> verifier, std::shared_ptr<MatchStaker> staker = nullptr,
                std::shared_ptr<const RelayClock> clock = nullptr, std::shared_ptr<cluster::ClusterDirectory> cluster = nullptr);
    ~RelayServer() override;

    boost::asio::ip::tcp::endpoint local_endpoint() const override;
    std::size_t connection_count() const { return context_->registry.size(); }
    std::size_t room_count() const { return context_->directory->room_count(); }
    // Times freed heap was given back to the system since start.
    std::uint64_t memory_trims() const { return context_->directory->memory_trim().trims(); }
    // The relay's series for another role's /metrics (the api beside it); it may outlive the relay.
    std::function<std::string()> metrics_section() const;
    // Stops accepting and closes every connection; the io_context runs out of work soon after.
    void stop() override;
    // The frame budget and refused frames of connections made from now on, and the per-address
    // connection limit, from the [relay] table of `config`.
    void reload(const server::ServerConfig& config) override;
    // Stops gracefully: no new room or match from now on, and every player not in a match under way
    // is told and let go; the matches under way go on until they are decided or the stop's grace
    // (settings.stop_grace) is over. Then the matches left are ended (their stakes given back),
    // every player is told "The server is restarting", the give-backs are awaited (bounded) and
    // the relay stops; `done` is called then, on the io_context.
    void drain(std::function<void()> done) override;

private:
    void check_drain();
    void stop_locked();

    boost::asio::io_context& io_;
    // The stop and the drain, which the signal's thread and the drain's timer reach alike.
    std::mutex stop_mutex_;
    std::unique_ptr<boost::asio::steady_timer> drain_timer_;
    std::function<void()> drained_; // set while draining
    std::chrono::steady_clock::time_point grace_over_;
    std::chrono::steady_clock::time_point give_backs_over_;
    bool matches_ended_ = false;
    std::shared_ptr<RelayContext> context_;
    std::shared_ptr<Listener> listener_;
    std::shared_ptr<Heartbeat> heartbeat_;
    bool stopped_ = false;
};

} // namespace wickspin::relay
