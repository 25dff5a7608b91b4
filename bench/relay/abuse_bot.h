#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

namespace wickspin::bench {

// How a bot floods: one frame again and again, as fast as its writes go or at a pace, optionally
// with at most `window` frames unanswered and stopping at the first refusal.
struct Flood {
    std::string frame;
    std::string echo_op;   // the op the relay answers an accepted frame with
    double per_second = 0; // 0: as fast as the socket takes them
    int window = 0;        // 0: no bound on unanswered frames
    bool stop_at_refusal = false;
    long long limit = 0; // 0: no bound on frames sent
};

// A WebSocket client of no manners for the abuse runs: counts what the relay answers by op and
// error code, and sends whatever a scenario gives it. Everything runs on one io_context's thread.
class AbuseBot : public std::enable_shared_from_this<AbuseBot> {
public:
    // A `receive_buffer_bytes` above 0 makes a reader on a slow link.
    AbuseBot(boost::asio::io_context& io, boost::asio::ip::tcp::endpoint relay, int receive_buffer_bytes = 0);

    // Connects, upgrades and says hello; with `reading` false, reads nothing until start_reading().
    void start(const std::string& nickname, bool reading = true);
    void start_reading();
    void send(std::string frame);
    void flood(Flood flood);
    void stop_flood() { flooding_ = false; }
    // Sends one frame of `bytes` bytes unfragmented (after the hello), then reads as usual.
    void send_huge(std::size_t bytes);
    void close();

    bool welcomed() const { return welcomed_; }
    bool ended() const { return ended_; }
    bool flooding() const { return flooding_; }
    // The close code read (0 when the connection was reset or just vanished) and the error that ended it.
    int close_code() const { return close_code_; }
    const std::string& end_error() const { return end_error_; }
    long long count(const std::string& op_or_code) const;
    long long flood_sent() const { return flood_sent_; }
    std::chrono::steady_clock::time_point ended_at() const { return ended_at_; }

private:
    void read_next();
    void on_frame(const std::string& text);
    void write_next();
    void feed_flood();
    void end(const boost::system::error_code& error);

    using Socket = boost::asio::ip::tcp::socket;
    boost::asio::io_context& io_;
    boost::beast::websocket::stream<Socket> ws_;
    boost::asio::ip::tcp::endpoint relay_;
    boost::asio::steady_timer pace_timer_;
    boost::beast::flat_buffer buffer_;
    std::deque<std::string> outbox_;
    std::map<std::string, long long> counts_; // by op, and by error code
    std::optional<Flood> flood_;
    std::string huge_;
    long long flood_sent_ = 0;
    long long flood_answered_ = 0;
    std::chrono::steady_clock::time_point ended_at_{};
    int close_code_ = 0;
    std::string end_error_;
    bool reading_wanted_ = true;
    bool reading_ = false;
    bool upgraded_ = false;
    bool writing_ = false;
    bool welcomed_ = false;
    bool flooding_ = false;
    bool ended_ = false;
};

} // namespace wickspin::bench
