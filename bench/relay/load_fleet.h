#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "bench/relay/load_bot.h"

namespace wickspin::bench {

// The bots of one load process: the I/O threads they run on, the rooms of two they open (a bounded
// number of connections in flight at a time), their spinning and their stop.
class LoadFleet {
public:
    using Clock = std::chrono::steady_clock;

    LoadFleet(int threads, std::chrono::milliseconds spin_interval, int max_in_flight);
    ~LoadFleet();
    LoadFleet(const LoadFleet&) = delete;
    LoadFleet& operator=(const LoadFleet&) = delete;

    // Opens the two players of room `name`, the creator on servers[0] and the other on servers[1] (the
    // same node, or another node of a cluster that sends it on), from the two source addresses; waits
    // first while too many connections are being opened, up to `deadline`.
    void open_room(std::string name, const boost::asio::ip::tcp::endpoint (&servers)[2],
                   const boost::asio::ip::address (&sources)[2], Clock::time_point deadline);
    // Every room's creator asks for a spin once per interval, from a random point of the first.
    void start_spinning(unsigned seed);
    void stop_spinning() { totals_.spinning = false; }
    // Closes every connection and ends the I/O threads.
    void stop();

    LoadTotals& totals() { return totals_; }
    int players() const { return static_cast<int>(bots_.size()); }

private:
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::vector<std::thread> threads_;
    LoadTotals totals_;
    std::chrono::milliseconds spin_interval_;
    int max_in_flight_;
    std::vector<std::shared_ptr<LoadBot>> creators_;
    std::vector<std::shared_ptr<LoadBot>> bots_;
    bool stopped_ = false;
};

} // namespace wickspin::bench
