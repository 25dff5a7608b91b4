#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

namespace wickspin::server {

// The whole answer to a connection a role will not take: HTTP/1.1 503 with Retry-After, the JSON
// `body`, and Connection: close. Both the api and the relay (whose port speaks HTTP until the
// WebSocket upgrade) give it.
std::string service_unavailable(unsigned retry_after_seconds, std::string_view json_body);

// Answers refused connections without keeping them: the answer is written at once (a fresh
// socket's send buffer holds it), the sending side is shut, and what the peer still sends is read
// and dropped for at most `linger`, so that closing does not reset the answer away before the peer
// reads it. At most `max_lingering` refusals linger at a time; past that one is closed right after
// its answer, so a flood of refused connections holds only that many descriptors.
class RefusedConnections {
public:
    static constexpr std::size_t default_max_lingering = 64;
    explicit RefusedConnections(std::size_t max_lingering = default_max_lingering,
                                std::chrono::milliseconds linger = std::chrono::milliseconds(500))
        : max_lingering_(max_lingering), linger_(linger) {}

    template <class Socket> void answer(Socket socket, const std::string& response) {
        boost::system::error_code ignored;
        socket.non_blocking(true, ignored);
        socket.write_some(boost::asio::buffer(response), ignored);
        socket.shutdown(boost::asio::socket_base::shutdown_send, ignored);
        if (lingering_->fetch_add(1) >= max_lingering_) {
            --*lingering_;
            return; // closed here
        }
        auto drain = std::make_shared<Drain<Socket>>(std::move(socket), lingering_);
        drain->timer.expires_after(linger_);
        drain->timer.async_wait([drain](const boost::system::error_code&) {
            boost::system::error_code closing;
            drain->socket.close(closing);
        });
        Drain<Socket>::read(drain);
    }

private:
    template <class Socket> struct Drain {
        Drain(Socket accepted, std::shared_ptr<std::atomic<std::size_t>> count)
            : socket(std::move(accepted)), timer(socket.get_executor()), lingering(std::move(count)) {}
        ~Drain() { --*lingering; }
        static void read(const std::shared_ptr<Drain>& drain) {
            drain->socket.async_read_some(boost::asio::buffer(drain->scratch),
                                          [drain](const boost::system::error_code& error, std::size_t) {
                                              if (!error) return read(drain);
                                              drain->timer.cancel();
                                          });
        }
        Socket socket;
        boost::asio::basic_waitable_timer<std::chrono::steady_clock, boost::asio::wait_traits<std::chrono::steady_clock>,
                                          typename Socket::executor_type>
            timer;
        std::array<char, 512> scratch{};
        std::shared_ptr<std::atomic<std::size_t>> lingering;
    };

    std::size_t max_lingering_;
    std::chrono::milliseconds linger_;
    std::shared_ptr<std::atomic<std::size_t>> lingering_ = std::make_shared<std::atomic<std::size_t>>(0);
};

} // namespace wickspin::server
