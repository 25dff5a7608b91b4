#include "server/relay/listener.h"

#include <chrono>
#include <system_error>

#include <boost/asio/post.hpp>
#include <spdlog/spdlog.h>

#include "server/relay/session.h"

namespace wickspin::relay {

namespace net = boost::asio;
using net::ip::tcp;

Listener::Listener(net::io_context& io, const tcp::endpoint& endpoint, std::shared_ptr<RelayContext> context)
    : io_(io), strand_(net::make_strand(io)), acceptor_(strand_), retry_timer_(strand_), context_(std::move(context)) {
    boost::system::error_code error;
    acceptor_.open(endpoint.protocol(), error);
    if (!error) acceptor_.set_option(net::socket_base::reuse_address(true), error);
    if (!error) acceptor_.bind(endpoint, error);
    if (!error) acceptor_.listen(net::socket_base::max_listen_connections, error);
    if (error) {
        throw std::system_error(error, "relay cannot listen on " + endpoint.address().to_string() + ":" +
                                           std::to_string(endpoint.port()));
    }
    endpoint_ = acceptor_.local_endpoint();
}

void Listener::start() {
    net::dispatch(strand_, [self = shared_from_this()] { self->accept_next(); });
}

void Listener::stop() {
    net::post(strand_, [self = shared_from_this()] {
        boost::system::error_code ignored;
        self->acceptor_.close(ignored);
        self->retry_timer_.cancel();
    });
}

void Listener::accept_next() {
    acceptor_.async_accept(net::make_strand(io_), [self = shared_from_this()](const boost::system::error_code& error,
                                                                               Session::Socket socket) {
        if (error == net::error::operation_aborted || !self->acceptor_.is_open()) return;
        if (error) {
            // Out of descriptors, most likely: wait a little rather than spin on the error.
            spdlog::warn("relay event=accept_error error=\"{}\"", error.message());
            self->retry_timer_.expires_after(std::chrono::milliseconds(50));
            self->retry_timer_.async_wait([self](const boost::system::error_code& wait_error) {
                if (!wait_error) self->accept_next();
            });
            return;
        }
        if (self->context_->registry.size() >= self->context_->settings.max_connections) {
            spdlog::warn("relay event=connection_refused reason=max_connections");
        } else {
            boost::system::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            std::make_shared<Session>(std::move(socket), self->context_)->start();
        }
        self->accept_next();
    });
}

} // namespace wickspin::relay
