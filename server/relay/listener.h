#pragma once

#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "server/common/accept_backoff.h"
#include "server/common/burst_log.h"
#include "server/common/connection_budget.h"
#include "server/common/refused_connection.h"
#include "server/relay/relay_context.h"
#include "server/relay/session.h"

namespace wickspin::relay {

// Accepts connections on the relay's port and starts a session on its own strand for each, within
// the relay's connection budget (settings.max_connections in all, max_connections_per_address from
// one peer address). A connection past the budget gets an HTTP 503 with Retry-After instead of the
// upgrade. When accept fails (out of descriptors) the loop backs off instead of spinning.
class Listener : public std::enable_shared_from_this<Listener> {
public:
    // Binds at once (throws std::system_error naming the address when it cannot).
    Listener(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint, std::shared_ptr<RelayContext> context);

    void start();
    void stop();
    boost::asio::ip::tcp::endpoint local_endpoint() const { return endpoint_; }
    void set_max_connections_per_address(std::size_t limit) { budget_->set_max_per_address(limit); }

private:
    void accept_next();
    void refuse(Session::Socket socket, const boost::asio::ip::address& peer, server::ConnectionRefusal why);

    boost::asio::io_context& io_;
    boost::asio::strand<boost::asio::io_context::executor_type> strand_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retry_timer_;
    boost::asio::ip::tcp::endpoint endpoint_;
    std::shared_ptr<RelayContext> context_;
    std::shared_ptr<server::ConnectionBudget> budget_;
    server::AcceptBackoff backoff_{"relay"};
    server::BurstLog refusal_log_;
    server::RefusedConnections refused_;
};

} // namespace wickspin::relay
