#pragma once

#include <chrono>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "server/relay/relay_context.h"

namespace wickspin::relay {

// The relay's one heartbeat timer, in place of a timer armed in every connection's stream (which
// cost each idle connection a pending wait). Every eighth of `heartbeat_timeout` (50 ms at most)
// it looks at when each connection was last heard from and asks the quiet ones (half the time-out
// or more) to check themselves on their own strand: a ping, or the close of one that left its ping
// unanswered.
class Heartbeat : public std::enable_shared_from_this<Heartbeat> {
public:
    Heartbeat(boost::asio::io_context& io, std::shared_ptr<RelayContext> context);
    void start();
    // Safe from any thread.
    void stop();

private:
    void wait();
    void tick();

    boost::asio::strand<boost::asio::io_context::executor_type> strand_;
    boost::asio::steady_timer timer_;
    std::shared_ptr<RelayContext> context_;
    std::chrono::steady_clock::duration period_;
    bool stopped_ = false; // on the strand
};

} // namespace wickspin::relay
