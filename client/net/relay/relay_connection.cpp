/*
 * Carries one connection through resolving, TCP connect and the WebSocket handshake, each handler
 * starting the next step, then keeps one read pending while queued frames are written one by one.
 * Every failure goes through end(), which lets the reader choose the last event, reports it and
 * shuts the socket. Each pending operation holds a shared_ptr to the object, so it lives until its
 * last handler has run. The flags are plain bools without a lock, so every call must come on the
 * thread that runs the io_context.
 */
#include "client/net/relay/relay_connection.h"

#include <boost/asio/connect.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>

namespace wickspin::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

namespace {
constexpr auto linger_after_close = std::chrono::milliseconds(500);
} // namespace

RelayConnection::RelayConnection(asio::io_context& io, RelayUrl url, Timing timing, std::string hello, Sink sink)
    : resolver_(io), ws_(io), linger_(io), url_(std::move(url)), timing_(timing), sink_(std::move(sink)) {
    // The hello is queued before anything else can be, so frames passed to send() during the
    // connect line up behind it.
    outbox_.push_back(std::move(hello));
}

// The object must already be owned by a shared_ptr: shared_from_this() throws without one, as it
// would in the constructor.
void RelayConnection::start() {
    if (url_.secure) {
        return end("wss:// relay addresses are for the browser; this client connects with ws://");
    }
    resolver_.async_resolve(
        url_.host, url_.port,
        [self = shared_from_this()](const boost::system::error_code& error, asio::ip::tcp::resolver::results_type results) {
            self->on_resolved(error, std::move(results));
        });
}

void RelayConnection::send(std::string frame) {
    // After close() or the last event a frame is dropped silently. Before the handshake it waits
    // in the queue, and during a write on_written() picks it up.
    if (ended_ || closing_) return;
    outbox_.push_back(std::move(frame));
    if (open_ && !writing_) write_next();
}

void RelayConnection::close(bool report) {
    if (ended_) return;
    // Set before end() is called, because end() aborts the socket unless closing_ is set, and the
    // goodbye still needs that socket.
    closing_ = true;
    if (report) {
        end("disconnected by this client");
    } else {
        // Marking the end without an event keeps the sink from hearing anything more, late errors
        // included.
        ended_ = true;
    }
    if (!open_) return abort_socket();
    outbox_.clear();
    linger_.expires_after(linger_after_close);
    // A cancelled timer also calls its handler, but with an error, so only a wait that ran its
    // full 500 ms cuts the socket here.
    linger_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
        if (!error) self->abort_socket();
    });
    if (!writing_) send_close_frame();
}

void RelayConnection::send_close_frame() {
    writing_ = true;
    // async_close sends the close frame and waits for the relay's own; whatever the outcome, the
    // socket is then shut and the linger timer cancelled.
    ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](const boost::system::error_code&) {
        self->writing_ = false;
        self->abort_socket();
    });
}

void RelayConnection::on_resolved(const boost::system::error_code& error, asio::ip::tcp::resolver::results_type results) {
    if (error) return end("cannot resolve " + url_.host + ": " + error.message());
    // A lookup that had finished before close() cancelled it still arrives here without an error;
    // going on would open a socket nobody wants.
    if (closing_) return;
    beast::get_lowest_layer(ws_).expires_after(timing_.connect_timeout);
    beast::get_lowest_layer(ws_).async_connect(
        results, [self = shared_from_this()](const boost::system::error_code& connect_error, const asio::ip::tcp::endpoint&) {
            self->on_connected(connect_error);
        });
}

void RelayConnection::on_connected(const boost::system::error_code& error) {
    if (error) return end("cannot connect to " + url_.host + ":" + url_.port + ": " + error.message());
    if (closing_) return abort_socket();
    beast::get_lowest_layer(ws_).socket().set_option(asio::ip::tcp::no_delay(true));
    // From here the WebSocket layer keeps its own time-outs, with pings while the line is quiet.
    beast::get_lowest_layer(ws_).expires_never();
    // In order: the time for a handshake, the silence allowed, and whether to ping. When the
    // silence runs out, the pending read fails with beast::error::timeout, which on_frame() words
    // separately.
    ws_.set_option(websocket::stream_base::timeout{timing_.connect_timeout, timing_.heartbeat_timeout, true});
    ws_.async_handshake(
        url_.host + ":" + url_.port, url_.path,
        [self = shared_from_this()](const boost::system::error_code& handshake_error) { self->on_handshake(handshake_error); });
}

void RelayConnection::on_handshake(const boost::system::error_code& error) {
    if (error) return end("websocket handshake failed: " + error.message());
    if (closing_) return abort_socket();
    open_ = true;
    ws_.text(true);
    // Beast handles pings, pongs and the relay's close frame inside a read, so one has to be
    // pending even when no message is expected.
    read_frame();
    write_next();
}

void RelayConnection::read_frame() {
    ws_.async_read(read_buffer_, [self = shared_from_this()](const boost::system::error_code& error, std::size_t bytes) {
        self->on_frame(error, bytes);
    });
}

void RelayConnection::on_frame(const boost::system::error_code& error, std::size_t /*bytes*/) {
    if (error) {
        if (error == websocket::error::closed) {
            const auto& reason = ws_.reason();
            return end("the relay closed the connection (" + std::to_string(reason.code) + " " +
                       std::string(reason.reason.c_str()) + ")");
        }
        if (error == beast::error::timeout) return end("the relay stopped answering");
        return end("connection lost: " + error.message());
    }
    const auto text = beast::buffers_to_string(read_buffer_.data());
    // async_read appends to the buffer; left unconsumed, this frame would stand in front of the
    // next one's text.
    read_buffer_.consume(read_buffer_.size());
    reader_.read(text, [this](RelayEvent event) { report(std::move(event)); });
    read_frame();
}

void RelayConnection::write_next() {
    if (outbox_.empty() || writing_ || closing_) return;
    writing_ = true;
    // asio::buffer only points at the string. Appending to a deque leaves its front element in
    // place, so send() may queue more during the write.
    ws_.async_write(asio::buffer(outbox_.front()),
                    [self = shared_from_this()](const boost::system::error_code& error, std::size_t bytes) {
                        self->on_written(error, bytes);
                    });
}

void RelayConnection::on_written(const boost::system::error_code& error, std::size_t /*bytes*/) {
    writing_ = false;
    if (error) return end("connection lost while sending: " + error.message());
    // close() sends no close frame while a write is running; it goes out from here instead.
    if (closing_) return send_close_frame();
    outbox_.pop_front();
    write_next();
}

void RelayConnection::end(const std::string& message) {
    // A lost line can fail both the read and the write; the first to arrive gives the reason and
    // the second is ignored.
    if (ended_) return;
    // Comes before ended_ is set, since report() passes nothing on afterwards.
    report(reader_.end(message));
    ended_ = true;
    if (!closing_) abort_socket();
}

void RelayConnection::report(RelayEvent event) {
    if (!ended_) sink_(std::move(event));
}

// Closing the socket makes pending operations finish with an error, and closing_ stops handlers
// that had already succeeded from going further. Errors are ignored because the socket may never
// have been connected, and a repeated call does no harm.
void RelayConnection::abort_socket() {
    closing_ = true;
    linger_.cancel();
    resolver_.cancel();
    boost::system::error_code ignored;
    auto& socket = beast::get_lowest_layer(ws_).socket();
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

} // namespace wickspin::net
