#include "server/api/http_listener.h"

#include <system_error>

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <spdlog/spdlog.h>

#include "server/common/listen_address.h"

namespace wickspin::api {

namespace {

// How long a refused caller is told to wait before it tries again.
constexpr unsigned retry_after_seconds = 5;
// While stopping: how long a connection waiting for its next request still waits (a request whose
// bytes are on their way is served), and how often the stop looks whether every connection is done.
constexpr std::chrono::milliseconds idle_grace_on_stop{500};
constexpr std::chrono::milliseconds drain_look{50};

// Both answers are built once and live as long as the program, so a burst of refusals formats
// nothing and the returned reference stays valid.
const std::string& refusal_answer(server::ConnectionRefusal why) {
    static const std::string role_full =
        server::service_unavailable(retry_after_seconds, R"({"status":"0","message":"The server is busy; try again later"})");
    static const std::string address_full = server::service_unavailable(
        retry_after_seconds, R"({"status":"0","message":"Too many connections from your address; try again later"})");
    return why == server::ConnectionRefusal::role_full ? role_full : address_full;
}

} // namespace

HttpListener::HttpListener(boost::asio::io_context& io, IoPool& connections, const boost::asio::ip::tcp::endpoint& endpoint,
                           RequestHandler& handler, SessionLimits limits, std::shared_ptr<server::ConnectionBudget> budget)
    : connections_(connections), acceptor_(boost::asio::make_strand(io)), retry_timer_(acceptor_.get_executor()),
      handler_(handler), limits_(std::move(limits)), budget_(std::move(budget)) {
    boost::system::error_code error;
    acceptor_.open(endpoint.protocol(), error);
    if (!error) acceptor_.set_option(boost::asio::socket_base::reuse_address(true), error);
    if (!error) acceptor_.bind(endpoint, error);
    if (!error) acceptor_.listen(boost::asio::socket_base::max_listen_connections, error);
    if (error) {
        // As the relay says it: the role and the address, so an operator knows which setting to change.
        throw std::system_error(error, "api cannot listen on " + server::address_text(endpoint));
    }
    endpoint_ = acceptor_.local_endpoint();
}

void HttpListener::start() { accept_next(); }

void HttpListener::accept_next() {
    // Accept on the listener's own io_context, then move the descriptor to a pool context: a pending
    // accept must hold nothing of the pool, which may be gone before the listener's context.
    acceptor_.async_accept([self = shared_from_this()](boost::system::error_code error, boost::asio::ip::tcp::socket accepted) {
        if (error == boost::asio::error::operation_aborted) return;
        if (!error) {
            // Served even when a stop closed the acceptor meanwhile: this caller is connected, and
            // dropping its socket would reset it with its request unread.
            self->backoff_.succeeded();
            self->serve(std::move(accepted));
            if (self->acceptor_.is_open()) self->accept_next();
            return;
        }
        if (!self->acceptor_.is_open()) return;
        self->backoff_.retry(error, self->retry_timer_, [self] { self->accept_next(); });
    });
}

void HttpListener::serve(boost::asio::ip::tcp::socket accepted) {
    boost::system::error_code peer_error;
    const auto peer = accepted.remote_endpoint(peer_error).address();
    if (peer_error) return; // gone already
    auto admitted = budget_->admit(peer);
    if (const auto* why = std::get_if<server::ConnectionRefusal>(&admitted)) {
        if (const auto unlogged = refusal_log_.note()) {
            spdlog::warn("http event=connection_refused reason={} address={} open={} unlogged={}", server::to_string(*why),
                         server::plain_address(peer).to_string(), budget_->open(), *unlogged);
        }
        refused_.answer(std::move(accepted), refusal_answer(*why));
        return;
    }
    boost::system::error_code ignored;
    accepted.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
    const auto protocol = accepted.local_endpoint(ignored).protocol();
    boost::asio::ip::tcp::socket socket(connections_.next(), protocol, accepted.release(ignored));
    auto session = server::make_shared_holding<HttpSession>(std::move(std::get<server::ConnectionTicket>(admitted)),
                                                            std::move(socket), handler_, limits_);
    {
        std::lock_guard lock(sessions_mutex_);
        std::erase_if(sessions_, [](const auto& weak) { return weak.expired(); });
        sessions_.push_back(session);
    }
    session->start();
    if (draining_) session->close_when_idle(idle_grace_on_stop);
}

void HttpListener::close_acceptor() {
    boost::asio::post(acceptor_.get_executor(), [self = shared_from_this()] {
        boost::system::error_code ignored;
        self->acceptor_.close(ignored);
        self->retry_timer_.cancel();
    });
}

void HttpListener::drain(std::chrono::milliseconds within, std::function<void()> done) {
    boost::asio::post(acceptor_.get_executor(), [self = shared_from_this(), within, done = std::move(done)]() mutable {
        // Connections the system took for the api before the stop (its backlog) are served too.
        self->draining_ = true;
        boost::system::error_code error;
        self->acceptor_.non_blocking(true, error);
        while (!error && self->acceptor_.is_open()) {
            boost::asio::ip::tcp::socket accepted(self->acceptor_.get_executor());
            self->acceptor_.accept(accepted, error);
            if (!error) self->serve(std::move(accepted));
        }
        self->close_acceptor();
        self->close_sessions_when_idle();
        self->check_drained(std::chrono::steady_clock::now() + within, std::move(done));
    });
}

void HttpListener::close_sessions_when_idle() {
    std::lock_guard lock(sessions_mutex_);
    for (auto& weak : sessions_) {
        if (auto session = weak.lock()) session->close_when_idle(idle_grace_on_stop);
    }
}

bool HttpListener::sessions_left() {
    std::lock_guard lock(sessions_mutex_);
    std::erase_if(sessions_, [](const auto& weak) { return weak.expired(); });
    return !sessions_.empty();
}

void HttpListener::check_drained(std::chrono::steady_clock::time_point give_up, std::function<void()> done) {
    if (!sessions_left() || std::chrono::steady_clock::now() >= give_up) {
        if (sessions_left()) spdlog::warn("http event=stop_cut_short: connections still busy at the end of the stop's wait");
        stop();
        return done();
    }
    auto timer = std::make_shared<boost::asio::steady_timer>(acceptor_.get_executor(), drain_look);
    timer->async_wait([self = shared_from_this(), timer, give_up, done = std::move(done)](
                          const boost::system::error_code&) mutable { self->check_drained(give_up, std::move(done)); });
}

void HttpListener::stop() {
    close_acceptor();
    std::lock_guard lock(sessions_mutex_);
    for (auto& weak : sessions_) {
        if (auto session = weak.lock()) session->close();
    }
    sessions_.clear();
}

} // namespace wickspin::api
