#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace wickspin::testsupport {

// A TCP proxy on a free loopback port in front of `target` (HOST:PORT) that delivers every byte, in
// order, `delay` after it arrived, in each direction: a slow link between two programs (a relay node
// and its Redis, say). The delay may be changed while connections run; it applies to bytes that
// arrive from then on. Runs on a thread of its own until destroyed.
class DelayProxy {
public:
    DelayProxy(const std::string& target, std::chrono::milliseconds delay);
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    [[nodiscard]] unsigned short port() const { return port_; }
    [[nodiscard]] std::string address() const { return "127.0.0.1:" + std::to_string(port_); } // HOST:PORT
    void set_delay(std::chrono::milliseconds delay) { delay_ms_ = delay.count(); }
    [[nodiscard]] std::chrono::milliseconds delay() const { return std::chrono::milliseconds(delay_ms_.load()); }

    class Link; // one proxied connection

private:
    void accept_next();

    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::ip::tcp::endpoint target_;
    std::atomic<long long> delay_ms_;
    unsigned short port_ = 0;
    std::thread thread_;
};

} // namespace wickspin::testsupport
