#pragma once

#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "server/relay/relay_context.h"

namespace wickspin::relay {

// Accepts connections on the relay's port and starts a session on its own strand for each.
class Listener : public std::enable_shared_from_this<Listener> {
public:
    // Binds at once (throws std::system_error naming the address when it cannot).
    Listener(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint,
             std::shared_ptr<RelayContext> context);

    void start();
    void stop();
    boost::asio::ip::tcp::endpoint local_endpoint() const { return endpoint_; }

private:
    void accept_next();

    boost::asio::io_context& io_;
    boost::asio::strand<boost::asio::io_context::executor_type> strand_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retry_timer_;
    boost::asio::ip::tcp::endpoint endpoint_;
    std::shared_ptr<RelayContext> context_;
};

} // namespace wickspin::relay
