#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "server/relay/heartbeat_schedule.h"
#include "server/relay/relay_context.h"

namespace wickspin::relay {

// The relay's one heartbeat timer, in place of a timer armed in every connection's stream (which
// cost each idle connection a pending wait). Every eighth of `heartbeat_timeout` (50 ms at most)
// it looks at the connections that are due: one heard from within half the time-out is put back
// for when it would turn quiet; a quiet one is asked to check itself on its own strand (a ping, or
// the close of one that left its ping unanswered) and looked at again at its time-out. So each
// connection costs a look about once per half time-out, and no look walks every connection.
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
    HeartbeatSchedule schedule_;     // on the strand
    std::vector<std::uint64_t> due_; // on the strand; kept between looks for its capacity
    bool stopped_ = false;           // on the strand
};

} // namespace wickspin::relay
