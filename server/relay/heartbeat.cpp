#include "server/relay/heartbeat.h"

#include <algorithm>

#include <boost/asio/post.hpp>

#include "server/relay/session.h"

namespace wickspin::relay {

namespace net = boost::asio;

namespace {
// The latest a ping or a close comes after its moment, and how often the timer wakes.
constexpr std::chrono::milliseconds max_period{50};
} // namespace

Heartbeat::Heartbeat(net::io_context& io, std::shared_ptr<RelayContext> context)
    : strand_(net::make_strand(io)), timer_(strand_), context_(std::move(context)),
      period_(std::clamp<std::chrono::steady_clock::duration>(context_->settings.heartbeat_timeout / 8,
                                                              std::chrono::milliseconds(1), max_period)),
      schedule_(period_, context_->settings.heartbeat_timeout, context_->clock->now()) {}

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
    const auto now = context_->clock->now();
    const auto timeout = context_->settings.heartbeat_timeout;
    const auto quiet_after = timeout / 2;
    for (const auto id : context_->registry.take_added()) schedule_.schedule(id, now + quiet_after);
    due_.clear();
    schedule_.take_due(now, due_);
    if (due_.empty()) return;
    const auto sessions = context_->registry.find(due_);
    for (std::size_t i = 0; i < due_.size(); ++i) {
        const auto& session = sessions[i];
        if (!session) continue; // gone: it leaves the schedule here
        const auto heard_at = session->heard_at();
        const auto silent = now - heard_at;
        if (silent < quiet_after) {
            schedule_.schedule(due_[i], heard_at + quiet_after);
            continue;
        }
        session->check_heartbeat();
        // Pinged now (or already): its time-out is when it must have answered. One already past it
        // is being closed, or not yet upgraded; it is looked at again in half a time-out.
        schedule_.schedule(due_[i], silent < timeout ? heard_at + timeout : now + quiet_after);
    }
}

} // namespace wickspin::relay
