#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "client/net/relay/relay_event.h"
#include "client/net/relay/relay_frame.h"
#include "client/net/relay/relay_url.h"

namespace wickspin::net {

// One WebSocket connection to the relay, living on the client's I/O thread only: connect, say
// hello, then read frames into events and write queued requests one at a time. After its last
// event (ConnectFailed or Disconnected) it reports nothing more.
class RelayConnection : public std::enable_shared_from_this<RelayConnection> {
public:
    using Sink = std::function<void(RelayEvent)>;
    struct Timing {
        std::chrono::milliseconds connect_timeout;
        std::chrono::milliseconds heartbeat_timeout;
    };

    RelayConnection(boost::asio::io_context& io, RelayUrl url, Timing timing, std::string hello, Sink sink);

    void start();
    void send(std::string frame);
    // Reports Disconnected at once (unless `report` is false: the client moves to another node),
    // then says goodbye to the relay (bounded by a short linger).
    void close(bool report = true);
    // This connection goes on from an earlier one the player already saw welcomed: its welcome is
    // not reported again, and its failure to connect is a lost connection.
    void continue_earlier() { reader_.continue_earlier(); }

private:
    void on_resolved(const boost::system::error_code& error, boost::asio::ip::tcp::resolver::results_type results);
    void on_connected(const boost::system::error_code& error);
    void on_handshake(const boost::system::error_code& error);
    void read_frame();
    void on_frame(const boost::system::error_code& error, std::size_t bytes);
    void write_next();
    void send_close_frame();
    void on_written(const boost::system::error_code& error, std::size_t bytes);
    void end(const std::string& message);
    void report(RelayEvent event);
    void abort_socket();

    boost::asio::ip::tcp::resolver resolver_;
    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
    boost::asio::steady_timer linger_;
    RelayUrl url_;
    Timing timing_;
    Sink sink_;
    boost::beast::flat_buffer read_buffer_;
    std::deque<std::string> outbox_;
    RelayFrameReader reader_;
    bool open_ = false; // handshake done
    bool writing_ = false;
    bool closing_ = false;
    bool ended_ = false; // last event reported
};

} // namespace wickspin::net
