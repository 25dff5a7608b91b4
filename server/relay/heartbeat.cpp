#include "server/relay/heartbeat.h"

#include <algorithm>

#include <boost/asio/post.hpp>

#include "server/relay/session.h"

namespace wickspin::relay {

namespace net = boost::asio;

namespace {
// Connections turn quiet at their own moments; a short period keeps the pings of one look at the
// registry few, so that a burst of them never holds a thread for long.
constexpr std::chrono::milliseconds max_period{50};
} // namespace

Heartbeat::Heartbeat(net::io_context& io, std::shared_ptr<RelayContext> context)
    : strand_(net::make_strand(io)), timer_(strand_), context_(std::move(context)),
      period_(std::clamp<std::chrono::steady_clock::duration>(context_->settings.heartbeat_timeout / 8,
                                                              std::chrono::milliseconds(1), max_period)) {}

void Heartbeat::start() {
    net::post(strand_, [self = shared_from_this()] { self->wait(); });
}

void Heartbeat::stop() {
    net::post(strand_, [self = shared_from_this()] {
        self->stopped_ = true;
        self->timer_.cancel();
    });
}

void Heartbeat::wait() {
    if (stopped_) return;
    timer_.expires_after(period_);
    timer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
        if (error) return;
        self->tick();
        self->wait();
    });
}

void Heartbeat::tick() {
    const auto quiet_since = std::chrono::steady_clock::now() - context_->settings.heartbeat_timeout / 2;
    const auto quiet = context_->registry.select([&](const Session& session) { return session.heard_at() <= quiet_since; });
    for (const auto& session : quiet) session->check_heartbeat();
}

} // namespace wickspin::relay
