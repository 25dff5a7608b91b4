/*
 * Drives one WebSocket connection that can flood, send oversized frames or leave answers unread,
 * and tallies what comes back. After connect and upgrade, a hello goes out first and two chains
 * run side by side: reads that count each frame, and writes that drain one outbox a frame at a
 * time. A flood has no loop of its own; finished writes, incoming answers and the pace timer each
 * call back into feed_flood(), which queues at most one frame per call. Pending handlers hold a
 * shared pointer to the bot, so it must be owned by a shared_ptr before start().
 */
#include "bench/relay/abuse_bot.h"

#include <boost/asio/connect.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <nlohmann/json.hpp>

#include "protocol/relay_messages.h"

namespace wickspin::bench {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;

AbuseBot::AbuseBot(asio::io_context& io, asio::ip::tcp::endpoint relay, int receive_buffer_bytes)
    : io_(io), ws_(io), relay_(relay), pace_timer_(io) {
    boost::system::error_code ignored;
    // Opened here rather than by async_connect so that the receive buffer size is set before the
    // TCP handshake, where the window scale is agreed.
    ws_.next_layer().open(relay.protocol(), ignored);
    if (receive_buffer_bytes > 0) {
        ws_.next_layer().set_option(asio::socket_base::receive_buffer_size(receive_buffer_bytes), ignored);
    }
}

void AbuseBot::start(const std::string& nickname, bool reading) {
    reading_wanted_ = reading;
    ws_.next_layer().async_connect(relay_, [self = shared_from_this(), nickname](const boost::system::error_code& error) {
        if (error) return self->end(error);
        // Without this Beast may split a long message into several frames, and send_huge() needs
        // one. The 0 below lifts the size limit on incoming messages.
        self->ws_.auto_fragment(false);
        self->ws_.read_message_max(0);
        self->ws_.async_handshake(self->relay_.address().to_string(), "/relay",
                                  [self, nickname](const boost::system::error_code& handshake_error) {
                                      if (handshake_error) return self->end(handshake_error);
                                      self->upgraded_ = true;
                                      // Frames given to send() before the upgrade are already
                                      // waiting in the outbox, so the hello goes in front of them.
                                      // No write can be in flight yet, so moving the front is
                                      // harmless.
                                      self->outbox_.push_front(protocol::request::hello("wickspin", "1", nickname, ""));
                                      self->write_next();
                                      if (self->reading_wanted_) self->start_reading();
                                  });
    });
}

void AbuseBot::start_reading() {
    reading_wanted_ = true;
    // Called before the upgrade, this just records the wish and the handshake handler calls again.
    // The reading_ flag keeps a second call from starting a second async_read, which Beast does
    // not allow.
    if (!upgraded_ || reading_ || ended_) return;
    reading_ = true;
    read_next();
}

void AbuseBot::send(std::string frame) {
    outbox_.push_back(std::move(frame));
    write_next();
}

void AbuseBot::flood(Flood flood) {
    flood_ = std::move(flood);
    flooding_ = true;
    feed_flood();
}

void AbuseBot::send_huge(std::size_t bytes) {
    // A create_room whose name is `bytes` long: one text frame the relay must refuse for its size.
    send(protocol::request::create_room(std::string(bytes, 'x'), true, true, 2));
}

// Drops the TCP connection with no WebSocket close frame. A pending read then fails and end()
// records it; ended_ is not set here.
void AbuseBot::close() {
    flooding_ = false;
    pace_timer_.cancel();
    boost::system::error_code ignored;
    ws_.next_layer().shutdown(Socket::shutdown_both, ignored);
    ws_.next_layer().close(ignored);
}

long long AbuseBot::count(const std::string& op_or_code) const {
    const auto found = counts_.find(op_or_code);
    return found == counts_.end() ? 0 : found->second;
}

void AbuseBot::read_next() {
    ws_.async_read(buffer_, [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
        if (error) return self->end(error);
        const auto text = boost::beast::buffers_to_string(self->buffer_.data());
        self->buffer_.clear();
        self->on_frame(text);
        self->read_next();
    });
}

void AbuseBot::on_frame(const std::string& text) {
    // With exceptions off, malformed JSON gives a discarded value, which is not an object and is
    // skipped.
    const auto message = nlohmann::json::parse(text, nullptr, false);
    if (!message.is_object()) return;
    const auto op = message.value("op", "");
    ++counts_[op];
    // An error frame counts twice: one with code X adds 1 under "error" and 1 under X.
    if (message.contains("code")) ++counts_[message.value("code", "")];
    if (op == "welcome") welcomed_ = true;
    // A refusal is an answer too, so it frees a place in the window just as an accepted frame
    // does.
    if (!flood_ || (op != flood_->echo_op && op != "error")) return;
    ++flood_answered_;
    if (op == "error" && flood_->stop_at_refusal) flooding_ = false;
    feed_flood();
}

void AbuseBot::feed_flood() {
    if (!flooding_ || ended_ || !flood_) return;
    const auto& flood = *flood_;
    if (flood.limit > 0 && flood_sent_ >= flood.limit) {
        flooding_ = false;
        return;
    }
    // With a window of 3, 5 sent and 2 answered leaves 3 open, so nothing goes out; the next
    // answer makes it 2 and one frame follows.
    if (flood.window > 0 && flood_sent_ - flood_answered_ >= flood.window) return; // an answer feeds again
    if (flood.per_second > 0) {
        // A new timer's expiry lies in the past, so the first frame goes at once. Later, an answer
        // that arrives early cannot push the flood above its pace.
        if (pace_timer_.expiry() > std::chrono::steady_clock::now()) return; // the pace timer feeds again
        // At 50 per second this is 20 ms, counted from this send, so delays lower the rate and are
        // not caught up.
        pace_timer_.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / flood.per_second)));
        pace_timer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
            if (!error) self->feed_flood();
        });
    } else if (!outbox_.empty()) {
        return; // a finished write feeds again
    }
    ++flood_sent_;
    send(flood.frame);
}

void AbuseBot::write_next() {
    // Beast allows one write at a time. The front is popped after completion because the buffer
    // points into that string.
    if (writing_ || outbox_.empty() || !upgraded_ || ended_) return;
    writing_ = true;
    ws_.text(true);
    ws_.async_write(asio::buffer(outbox_.front()),
                    [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                        self->writing_ = false;
                        if (error) {
                            // A reset shows on the read side too; keep reading what already came.
                            if (self->end_error_.empty()) self->end_error_ = "write: " + error.message();
                            self->flooding_ = false;
                            return;
                        }
                        self->outbox_.pop_front();
                        self->write_next();
                        if (self->flood_ && self->flood_->per_second <= 0) self->feed_flood();
                    });
}

// Connect, handshake and read errors all end here, and the first one wins. A close frame gives its
// code and adds no error text; a reset gives 0 and, after a failed write, text of the form "write:
// A, read: B".
void AbuseBot::end(const boost::system::error_code& error) {
    if (ended_) return;
    ended_ = true;
    flooding_ = false;
    ended_at_ = std::chrono::steady_clock::now();
    pace_timer_.cancel();
    close_code_ = error == websocket::error::closed ? static_cast<int>(ws_.reason().code) : 0;
    if (error != websocket::error::closed) end_error_ += (end_error_.empty() ? "" : ", ") + ("read: " + error.message());
}

} // namespace wickspin::bench
