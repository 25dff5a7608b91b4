#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

namespace wickspin::relay {

// Gives freed heap back to the system a moment after rooms or connections have gone. The C library
// keeps freed small blocks for reuse, so without it a relay that once held many rooms (or a flood's
// worth of messages, or of connections) would stay at its peak size for good. Trims at most once
// per `pause`.
class MemoryTrim : public std::enable_shared_from_this<MemoryTrim> {
public:
    MemoryTrim(boost::asio::io_context& io, std::chrono::milliseconds pause);
    // Asks for a trim; safe from any thread.
    void soon();
    void stop();
    // Trims done since start.
    std::uint64_t trims() const { return trims_.load(std::memory_order_relaxed); }

private:
    std::mutex mutex_;
    boost::asio::steady_timer timer_;
    std::chrono::milliseconds pause_;
    bool pending_ = false;
    bool stopped_ = false;
    std::atomic<std::uint64_t> trims_{0};
};

} // namespace wickspin::relay
