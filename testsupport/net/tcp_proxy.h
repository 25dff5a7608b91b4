#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace wickspin::testsupport {

// A TCP proxy on 127.0.0.1 between a test's client and a real server: a bad network made for a
// test. Every byte goes on after `delay` (in both directions, in order); while held, nothing goes
// on until release(); reset_all() resets every connection through it (as a network that drops).
// Its I/O runs on a thread of its own; every call is safe from any thread.
class TcpProxy {
public:
    explicit TcpProxy(boost::asio::ip::tcp::endpoint target);
    ~TcpProxy();
    TcpProxy(const TcpProxy&) = delete;
    TcpProxy& operator=(const TcpProxy&) = delete;

    [[nodiscard]] unsigned short port() const { return port_; }
    // HOST:PORT of the proxy, for a config.
    [[nodiscard]] std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

    void set_delay(std::chrono::milliseconds delay) { delay_ms_ = delay.count(); }
    void hold() { held_ = true; }
    void release();
    void reset_all();
    // Connections accepted so far.
    [[nodiscard]] std::uint64_t accepted() const { return accepted_; }

    struct Shared;

private:
    void accept_next();

    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::ip::tcp::endpoint target_;
    std::shared_ptr<Shared> shared_;
    std::atomic<std::int64_t> delay_ms_{0};
    std::atomic<bool> held_{false};
    std::atomic<std::uint64_t> accepted_{0};
    unsigned short port_ = 0;
    std::thread thread_;
};

} // namespace wickspin::testsupport
