#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "bench/relay/latency_record.h"

namespace wickspin::bench {

// Counters every bot of a run adds to.
struct LoadTotals {
    std::atomic<int> connecting{0}; // connections started and not yet welcomed or failed
    std::atomic<int> connected{0};
    std::atomic<int> failed{0};
    std::atomic<int> in_room{0};
    std::atomic<int> lost{0};
    std::atomic<int> redirected{0}; // players a node sent on to the node holding their room
    std::atomic<long long> spins_sent{0};
    std::atomic<long long> spins_received{0};
    std::atomic<bool> spinning{false};
    LatencyRecord both_players; // request to receipt by the second player of the room
};

// The two bots of one room and the spin in flight between them.
struct LoadRoom {
    std::string name;
    std::atomic<std::int64_t> spin_sent_ns{0};
    std::atomic<int> receipts{0};
};

// One player of the load: connects from its own loopback source address, says hello, creates or
// joins its room, and (the creator) asks for a spin at every interval while the run is spinning.
// A player sent on by a node of a cluster (`redirect`) connects to the node named and joins there
// with the ticket it was given, as the game's client does.
class LoadBot : public std::enable_shared_from_this<LoadBot> {
public:
    LoadBot(boost::asio::io_context& io, LoadTotals& totals, std::shared_ptr<LoadRoom> room, bool creator,
            boost::asio::ip::tcp::endpoint server, boost::asio::ip::address source, std::chrono::milliseconds spin_interval);

    void start();
    // The creator calls this on its partner once the room exists.
    void set_partner(std::weak_ptr<LoadBot> partner) { partner_ = std::move(partner); }
    void join_room();
    void start_spinning(std::chrono::milliseconds first_delay);
    void stop();

private:
    using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;
    using Stream = boost::beast::websocket::stream<boost::asio::basic_stream_socket<boost::asio::ip::tcp, Strand>>;

    void connect();
    void follow_redirect(const std::string& url, std::string ticket);
    void on_connected(const boost::system::error_code& error);
    void on_handshake(const boost::system::error_code& error);
    void read_next();
    void on_frame(const boost::system::error_code& error);
    void send(std::string frame);
    void write_next();
    void schedule_spin(std::chrono::milliseconds delay);
    void give_up(bool was_connected);

    Strand strand_;
    // Shared with the handlers of its operations, so that a stream left for another node lives until
    // they have run; `generation_` tells them apart from the current stream's.
    std::shared_ptr<Stream> ws_;
    unsigned generation_ = 0;
    std::string ticket_; // of the redirect being followed
    boost::asio::steady_timer spin_timer_;
    boost::beast::flat_buffer buffer_;
    std::deque<std::string> outbox_;
    LoadTotals& totals_;
    std::shared_ptr<LoadRoom> room_;
    std::weak_ptr<LoadBot> partner_;
    boost::asio::ip::tcp::endpoint server_;
    boost::asio::ip::address source_;
    std::chrono::milliseconds spin_interval_;
    bool creator_;
    bool writing_ = false;
    bool welcomed_ = false; // by the node of the current stream
    bool counted_ = false;  // as connected, on its first welcome
    bool ended_ = false;
};

} // namespace wickspin::bench
