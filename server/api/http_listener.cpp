#include "server/api/http_listener.h"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <spdlog/spdlog.h>

namespace wickspin::api {

HttpListener::HttpListener(boost::asio::io_context& io, IoPool& connections,
                           const boost::asio::ip::tcp::endpoint& endpoint, Router& router, SessionLimits limits)
    : connections_(connections), acceptor_(boost::asio::make_strand(io)), router_(router), limits_(limits) {
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(boost::asio::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(boost::asio::socket_base::max_listen_connections);
    endpoint_ = acceptor_.local_endpoint();
}

void HttpListener::start() { accept_next(); }

void HttpListener::accept_next() {
    // Accept on the listener's own io_context, then move the descriptor to a pool context: a pending
    // accept must hold nothing of the pool, which may be gone before the listener's context.
    acceptor_.async_accept([self = shared_from_this()](boost::system::error_code error,
                                                       boost::asio::ip::tcp::socket accepted) {
        if (error == boost::asio::error::operation_aborted || !self->acceptor_.is_open()) return;
        if (error) {
            spdlog::warn("http event=accept_failed reason=\"{}\"", error.message());
        } else {
            boost::system::error_code ignored;
            accepted.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
            const auto protocol = accepted.local_endpoint(ignored).protocol();
            boost::asio::ip::tcp::socket socket(self->connections_.next(), protocol, accepted.release(ignored));
            auto session = std::make_shared<HttpSession>(std::move(socket), self->router_, self->limits_);
            {
                std::lock_guard lock(self->sessions_mutex_);
                std::erase_if(self->sessions_, [](const auto& weak) { return weak.expired(); });
                self->sessions_.push_back(session);
            }
            session->start();
        }
        self->accept_next();
    });
}

void HttpListener::stop() {
    boost::asio::post(acceptor_.get_executor(), [self = shared_from_this()] {
        boost::system::error_code ignored;
        self->acceptor_.close(ignored);
    });
    std::lock_guard lock(sessions_mutex_);
    for (auto& weak : sessions_) {
        if (auto session = weak.lock()) session->close();
    }
    sessions_.clear();
}

} // namespace wickspin::api
