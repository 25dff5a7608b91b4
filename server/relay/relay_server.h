#pragma once

#include <functional>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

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
    // Players sent to another node of the cluster since start (also in /healthz).
    std::uint64_t redirect_count() const { return context_->redirects.load(); }
    // The relay's series for another role's /metrics (the api beside it); it may outlive the relay.
    std::function<std::string()> metrics_section() const;
    // Stops accepting and closes every connection; the io_context runs out of work soon after.
    void stop() override;
    // The frame budget and refused frames of connections made from now on, and the per-address
    // connection limit, from the [relay] table of `config`.
    void reload(const server::ServerConfig& config) override;

private:
    std::shared_ptr<RelayContext> context_;
    std::shared_ptr<Listener> listener_;
    std::shared_ptr<Heartbeat> heartbeat_;
    bool stopped_ = false;
};

} // namespace wickspin::relay
