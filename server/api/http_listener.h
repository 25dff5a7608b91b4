#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "server/api/http_session.h"
#include "server/api/io_pool.h"

namespace wickspin::api {

// Accepts connections and starts a session for each; stop() closes the acceptor and every session.
class HttpListener : public std::enable_shared_from_this<HttpListener> {
public:
    // Accepts on `io`; each connection then lives on one io_context of `connections`.
    HttpListener(boost::asio::io_context& io, IoPool& connections, const boost::asio::ip::tcp::endpoint& endpoint,
                 Router& router, SessionLimits limits);
    void start();
    void stop();
    unsigned short port() const { return endpoint_.port(); }
    // Where it listens (the real port when port 0 was asked).
    const boost::asio::ip::tcp::endpoint& local_endpoint() const { return endpoint_; }

private:
    void accept_next();

    IoPool& connections_;
    boost::asio::ip::tcp::acceptor acceptor_;
    Router& router_;
    SessionLimits limits_;
    boost::asio::ip::tcp::endpoint endpoint_;
    std::mutex sessions_mutex_;
    std::vector<std::weak_ptr<HttpSession>> sessions_;
};

} // namespace wickspin::api
