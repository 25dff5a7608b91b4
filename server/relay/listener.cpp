/*
 * Runs the relay's accept loop on one strand, with a single accept pending at a time. Each
 * accepted socket gets a strand of its own; its peer address is put to the connection budget, and
 * the socket goes either into a new Session or to a prepared refusal. The handler then calls
 * accept_next() again, while a failed accept continues through the backoff timer. The constructor
 * binds the port, but nothing is accepted before start().
 */
#include "server/relay/listener.h"

#include <limits>
#include <system_error>

#include <boost/asio/post.hpp>
#include <spdlog/spdlog.h>

#include "server/common/listen_address.h"
#include "server/relay/session.h"

namespace wickspin::relay {

namespace net = boost::asio;
using net::ip::tcp;

namespace {

// How long a refused client is told to wait before it tries again.
constexpr unsigned retry_after_seconds = 5;

// Both answers are built once, on first use, and live until the program ends, so the returned
// reference stays valid while an answer is being sent.
const std::string& refusal_answer(server::ConnectionRefusal why) {
    static const std::string role_full = server::service_unavailable(
        retry_after_seconds, R"({"status":"busy","reason":"max_connections","message":"The relay is full; try again later"})");
    static const std::string address_full = server::service_unavailable(
        retry_after_seconds,
        R"({"status":"busy","reason":"max_connections_per_address","message":"Too many connections from your address"})");
    return why == server::ConnectionRefusal::role_full ? role_full : address_full;
}

} // namespace

// A max_connections of 0 becomes the largest size_t, in effect no limit. The budget reads context_
// and not the parameter, which has been moved from by then; this relies on context_ being declared
// before budget_.
Listener::Listener(net::io_context& io, const tcp::endpoint& endpoint, std::shared_ptr<RelayContext> context)
    : io_(io), strand_(net::make_strand(io)), acceptor_(strand_), retry_timer_(strand_), context_(std::move(context)),
      budget_(server::ConnectionBudget::create(context_->settings.max_connections ? context_->settings.max_connections
                                                                                  : std::numeric_limits<std::size_t>::max(),
                                               context_->settings.max_connections_per_address)) {
    boost::system::error_code error;
    acceptor_.open(endpoint.protocol(), error);
    // Each step runs only if those before it succeeded, so the exception carries the first
    // failure.
    if (!error) acceptor_.set_option(net::socket_base::reuse_address(true), error);
    if (!error) acceptor_.bind(endpoint, error);
    if (!error) acceptor_.listen(net::socket_base::max_listen_connections, error);
    if (error) {
        throw std::system_error(error, "relay cannot listen on " + server::address_text(endpoint));
    }
    // Read back from the socket, so that binding port 0 yields the port the system chose.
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
    acceptor_.async_accept(
        net::make_strand(io_), [self = shared_from_this()](const boost::system::error_code& error, Session::Socket socket) {
            // The second test catches an accept that had completed before stop() closed the
            // acceptor but whose handler runs after it.
            if (error == net::error::operation_aborted || !self->acceptor_.is_open()) return;
            if (error) {
                self->backoff_.retry(error, self->retry_timer_, [self] { self->accept_next(); });
                return;
            }
            self->backoff_.succeeded();
            boost::system::error_code peer_error;
            const auto peer = socket.remote_endpoint(peer_error).address();
            // A peer that has already gone has no address to count, so its socket is dropped
            // without asking the budget.
            if (!peer_error) {
                auto admitted = self->budget_->admit(peer);
                if (auto* ticket = std::get_if<server::ConnectionTicket>(&admitted)) {
                    boost::system::error_code ignored;
                    socket.set_option(tcp::no_delay(true), ignored);
                    server::make_shared_holding<Session>(std::move(*ticket), std::move(socket), self->context_)->start();
                } else {
                    self->refuse(std::move(socket), peer, std::get<server::ConnectionRefusal>(admitted));
                }
            }
            self->accept_next();
        });
}

void Listener::refuse(Session::Socket socket, const net::ip::address& peer, server::ConnectionRefusal why) {
    // The log decides which refusals get a line, with the count of those left out; the client is
    // answered either way.
    if (const auto unlogged = refusal_log_.note()) {
        spdlog::warn("relay event=connection_refused reason={} address={} open={} unlogged={}", server::to_string(why),
                     server::plain_address(peer).to_string(), budget_->open(), *unlogged);
    }
    refused_.answer(std::move(socket), refusal_answer(why));
}

} // namespace wickspin::relay
