#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace wickspin::testsupport {

// A bad network between a real client and a real server, driven by the test: a TCP proxy on
// 127.0.0.1 (a free port) that passes every connection on to its target and can delay its bytes,
// hold them (nothing passes either way for a time, then everything in order, as a phone's network
// does in a lift), reset connections, and cut the line (reset, and reset every new connection for a
// time). Its I/O runs on a thread of its own; every call is done when it returns.
class TcpProxy {
public:
    // `target` is HOST:PORT.
    explicit TcpProxy(const std::string& target);
    ~TcpProxy();
    TcpProxy(const TcpProxy&) = delete;
    TcpProxy& operator=(const TcpProxy&) = delete;

    [[nodiscard]] unsigned short port() const;
    // 127.0.0.1:PORT, for the client to connect to instead of the target.
    [[nodiscard]] std::string address() const;

    // Every byte read from now on, either way, is passed on this much later (order kept).
    void Delay(std::chrono::milliseconds latency);
    // Nothing passes on any connection, nor on those made meanwhile, for `span`; then what waited
    // goes on in order.
    void Hold(std::chrono::milliseconds span);
    // Nothing passes until Release.
    void HoldUntilReleased();
    void Release();
    // Every open connection is reset (RST to both ends); new ones pass as before.
    void Reset();
    // Resets every open connection and, for `span`, every new one as soon as it is made.
    void Cut(std::chrono::milliseconds span);

    // Connections accepted so far, and those open now.
    [[nodiscard]] std::size_t Accepted() const;
    [[nodiscard]] std::size_t Open() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace wickspin::testsupport
