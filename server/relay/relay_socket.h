#pragma once

#include <array>
#include <memory>
#include <utility>

#include <boost/asio/compose.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/role.hpp>

namespace wickspin::relay {

// A client's TCP socket as the relay's WebSocket stream holds it: the accepted socket, on the
// connection's strand, with a teardown of its own (below).
class RelaySocket
    : public boost::asio::basic_stream_socket<boost::asio::ip::tcp, boost::asio::strand<boost::asio::io_context::executor_type>> {
public:
    using Accepted =
        boost::asio::basic_stream_socket<boost::asio::ip::tcp, boost::asio::strand<boost::asio::io_context::executor_type>>;
    explicit RelaySocket(Accepted&& accepted) : Accepted(std::move(accepted)) {}
};

// The steps of async_teardown, below: stop sending, then read until the peer's end.
class TeardownDrain {
public:
    TeardownDrain(RelaySocket& socket, boost::beast::role_type role) : socket_(socket), role_(role) {}

    template <class Self> void operator()(Self& self, boost::system::error_code error = {}, std::size_t /*bytes*/ = 0) {
        if (!started_) {
            started_ = true;
            if (role_ == boost::beast::role_type::server) {
                boost::system::error_code ignored; // a connection already gone shows in the read
                socket_.shutdown(boost::asio::socket_base::shutdown_send, ignored);
            }
        } else if (error) {
            boost::system::error_code ignored;
            socket_.close(ignored);
            self.complete(error == boost::asio::error::eof ? boost::system::error_code{} : error);
            return;
        }
        socket_.async_read_some(boost::asio::buffer(*dropped_), std::move(self));
    }

private:
    RelaySocket& socket_;
    boost::beast::role_type role_;
    bool started_ = false;
    // On the heap: the steps move from handler to handler while a read fills it.
    std::unique_ptr<std::array<char, 2048>> dropped_ = std::make_unique<std::array<char, 2048>>();
};

// How the WebSocket stream ends the TCP connection once the close frames are said (or once the
// relay refused a frame): the server stops sending, reads and drops whatever the peer still sends
// until it closes its side, then closes. Beast's own teardown closes after the first read, with the
// rest unread, which resets the connection and can lose the close frame (its reason with it) for a
// peer still in the middle of a frame too big. A peer that never closes is bounded by the relay's
// own time-outs, which close the socket and so end the reading here.
template <class Handler> void async_teardown(boost::beast::role_type role, RelaySocket& socket, Handler&& handler) {
    boost::asio::async_compose<Handler, void(boost::system::error_code)>(TeardownDrain(socket, role), handler, socket);
}

} // namespace wickspin::relay
