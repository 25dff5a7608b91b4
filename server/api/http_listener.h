#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "server/api/http_session.h"
#include "server/api/io_pool.h"
#include "server/common/accept_backoff.h"
#include "server/common/burst_log.h"
#include "server/common/connection_budget.h"
#include "server/common/refused_connection.h"

namespace wickspin::api {

// Accepts connections within the api's connection budget and starts a session for each; one past
// the budget is answered 503 with Retry-After and closed. When accept fails (out of descriptors)
// the loop backs off instead of spinning. stop() closes the acceptor and every session.
class HttpListener : public std::enable_shared_from_this<HttpListener> {
public:
    // Accepts on `io`; each connection then lives on one io_context of `connections`.
    HttpListener(boost::asio::io_context& io, IoPool& connections, const boost::asio::ip::tcp::endpoint& endpoint,
                 RequestHandler& handler, SessionLimits limits, std::shared_ptr<server::ConnectionBudget> budget);
    void start();
    void stop();
    // Stops accepting, lets every connection end after the request it holds (see
    // HttpSession::close_when_idle), and calls `done` once none is left, or after `within` with
    // the rest closed (stop()).
    void drain(std::chrono::milliseconds within, std::function<void()> done);
    unsigned short port() const { return endpoint_.port(); }
    // Where it listens (the real port when port 0 was asked).
    const boost::asio::ip::tcp::endpoint& local_endpoint() const { return endpoint_; }

private:
    void accept_next();
    void serve(boost::asio::ip::tcp::socket accepted);
    void close_acceptor();
    void close_sessions_when_idle();
    bool sessions_left();
    void check_drained(std::chrono::steady_clock::time_point give_up, std::function<void()> done);

    IoPool& connections_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retry_timer_;
    RequestHandler& handler_;
    SessionLimits limits_;
    std::shared_ptr<server::ConnectionBudget> budget_;
    server::AcceptBackoff backoff_{"http"};
    server::BurstLog refusal_log_;
    server::RefusedConnections refused_;
    boost::asio::ip::tcp::endpoint endpoint_;
    bool draining_ = false; // on the acceptor's strand: a stop is under way, new sessions close when idle
    std::mutex sessions_mutex_;
    std::vector<std::weak_ptr<HttpSession>> sessions_;
};

} // namespace wickspin::api
