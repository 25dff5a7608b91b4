/*
 * Drains the roles one after another on a strand, each finished drain starting the next, until
 * none is left or a second stop cuts the sequence short.
 */
#include "server/common/graceful_stop.h"

#include <boost/asio/dispatch.hpp>
#include <spdlog/spdlog.h>

namespace wickspin::server {

GracefulStop::GracefulStop(boost::asio::io_context& io, std::vector<Role*> roles, std::function<void()> done)
    : strand_(boost::asio::make_strand(io)), roles_(std::move(roles)), done_(std::move(done)) {}

void GracefulStop::stop() {
    boost::asio::dispatch(strand_, [this] { stop_on_strand(); });
}

void GracefulStop::stop_on_strand() {
    if (++stops_ == 1) return drain_next();
    if (stops_ > 2 || drained_ == roles_.size()) return;
    spdlog::warn("server event=stop_now: stopped again while ending the work under way");
    for (auto* role : roles_) role->stop();
    // Set before done_, so that a drain ending late finds nothing left to do and done_ is not
    // called again.
    drained_ = roles_.size();
    done_();
}

void GracefulStop::drain_next() {
    if (drained_ == roles_.size()) return done_();
    // With two roles, drained_ 0 gives index 1, then drained_ 1 gives index 0.
    auto* role = roles_[roles_.size() - 1 - drained_];
    role->drain([this] {
        boost::asio::dispatch(strand_, [this] {
            // A stop-now meanwhile has finished the stop already.
            if (drained_ == roles_.size()) return;
            ++drained_;
            drain_next();
        });
    });
}

} // namespace wickspin::server
