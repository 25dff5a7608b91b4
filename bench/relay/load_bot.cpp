/*
 * Plays one member of a room of two: it connects from a given source address, says hello, and on
 * welcome either creates the room or waits for its partner to call it in. The creator's "joined"
 * answer triggers the partner's join, and the two then share the room's spin time and receipt
 * count to measure one latency per spin. Each bot keeps its state on its own strand, so calls from
 * other threads or from the partner are posted there. A redirect replaces the stream and raises a
 * generation number, by which handlers of the old stream know to do nothing. Failures end in
 * give_up(), which settles the totals once.
 */
#include "bench/relay/load_bot.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <nlohmann/json.hpp>

#include "bench/relay/node_url.h"
#include "protocol/relay_messages.h"

namespace wickspin::bench {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using asio::ip::tcp;

namespace {
std::int64_t now_ns() {
    // A steady clock is shared by all threads of the process, so a time taken by one bot can be
    // subtracted from one taken by its partner.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

LoadBot::LoadBot(asio::io_context& io, LoadTotals& totals, std::shared_ptr<LoadRoom> room, bool creator, tcp::endpoint server,
                 asio::ip::address source, std::chrono::milliseconds spin_interval)
    : strand_(asio::make_strand(io)), ws_(std::make_shared<Stream>(strand_)), spin_timer_(strand_), totals_(totals),
      room_(std::move(room)), server_(std::move(server)), source_(std::move(source)), spin_interval_(spin_interval),
      creator_(creator) {}

void LoadBot::start() {
    asio::dispatch(strand_, [self = shared_from_this()] { self->connect(); });
}

void LoadBot::connect() {
    auto& socket = ws_->next_layer();
    boost::system::error_code error;
    // Opened as IPv4, so the source must be an IPv4 address too; otherwise the bind fails and the
    // bot gives up.
    socket.open(tcp::v4(), error);
    // Each source address has its own ephemeral ports, so many sources hold many connections.
    if (!error) socket.bind(tcp::endpoint(source_, 0), error);
    if (error) return give_up(counted_);
    socket.async_connect(server_, [self = shared_from_this(), generation = generation_](const boost::system::error_code& e) {
        if (generation == self->generation_) self->on_connected(e);
    });
}

void LoadBot::follow_redirect(const std::string& url, std::string ticket) {
    const auto node = parse_node_url(url);
    if (!node) return give_up(counted_);
    // Counted once the URL has parsed; a redirect that cannot be followed counts as a lost or
    // failed bot instead.
    ++totals_.redirected;
    boost::system::error_code ignored;
    ws_->next_layer().close(ignored); // its pending read ends with an error its generation ignores
    // Must change before the new connect, whose handlers capture the new value. Old handlers also
    // hold the old stream, which keeps it alive until they have run.
    ++generation_;
    ws_ = std::make_shared<Stream>(strand_);
    outbox_.clear();
    writing_ = false;
    // The new node expects a session from hello onwards. counted_ stays set, so a bot welcomed by
    // two nodes adds 1 to connected, and a later failure counts as lost.
    welcomed_ = false;
    buffer_.consume(buffer_.size());
    server_ = *node;
    ticket_ = std::move(ticket);
    connect();
}

void LoadBot::on_connected(const boost::system::error_code& error) {
    if (error) return give_up(counted_);
    // Small frames leave at once; Nagle's algorithm could hold them back and distort the
    // latencies.
    ws_->next_layer().set_option(tcp::no_delay(true));
    // Well below Beast's default of 4096 bytes, which saves memory when one process holds
    // thousands of connections.
    ws_->write_buffer_bytes(512);
    // 60 s for the handshake and 30 s idle, with keep-alive pings on, so a quiet connection stays
    // up as long as the relay answers them.
    ws_->set_option(websocket::stream_base::timeout{std::chrono::seconds(60), std::chrono::seconds(30), true});
    ws_->async_handshake("127.0.0.1", "/relay",
                         [self = shared_from_this(), ws = ws_, generation = generation_](const boost::system::error_code& e) {
                             if (generation == self->generation_) self->on_handshake(e);
                         });
}

void LoadBot::on_handshake(const boost::system::error_code& error) {
    if (error) return give_up(counted_);
    ws_->text(true);
    // The suffix tells the pair apart: room cluster-7 has cluster-7-a and cluster-7-b.
    send(protocol::request::hello("wickspin", "load", "bot", room_->name + (creator_ ? "-a" : "-b")));
    read_next();
}

void LoadBot::read_next() {
    ws_->async_read(buffer_, [self = shared_from_this(), ws = ws_, generation = generation_](const boost::system::error_code& e,
                                                                                             std::size_t) {
        if (generation == self->generation_) self->on_frame(e);
    });
}

void LoadBot::on_frame(const boost::system::error_code& error) {
    if (error) return give_up(counted_);
    const auto message = nlohmann::json::parse(boost::beast::buffers_to_string(buffer_.data()), nullptr, false);
    buffer_.consume(buffer_.size());
    const auto op = message.is_object() ? message.value("op", "") : "";
    if (op == protocol::server_op::welcome) {
        welcomed_ = true;
        if (!counted_) {
            counted_ = true;
            --totals_.connecting;
            ++totals_.connected;
        }
        if (creator_) {
            send(protocol::request::create_room(room_->name, true, true, 2));
        } else if (!ticket_.empty()) {
            send(protocol::request::join_room(room_->name, ticket_));
            ticket_.clear();
        }
    } else if (op == protocol::server_op::redirect) {
        // Returns without read_next(), because the new connection starts its own reads after its
        // handshake.
        return follow_redirect(message.value("url", ""), message.value("ticket", ""));
    } else if (op == protocol::server_op::joined) {
        ++totals_.in_room;
        if (creator_) {
            if (auto partner = partner_.lock()) partner->join_room();
        }
    } else if (op == protocol::server_op::spin_result) {
        ++totals_.spins_received;
        // The later of the two players records the spin: receipts goes from 0 to 1 to 2, and
        // 4500000 ns since the request is stored as 4500 microseconds.
        if (++room_->receipts == 2) totals_.both_players.add((now_ns() - room_->spin_sent_ns.load()) / 1000);
    }
    read_next();
}

void LoadBot::join_room() {
    asio::post(strand_, [self = shared_from_this()] {
        if (self->welcomed_) {
            self->send(protocol::request::join_room(self->room_->name));
        } else {
            // Not welcomed yet: ask again shortly rather than keep state for it.
            self->spin_timer_.expires_after(std::chrono::milliseconds(20));
            // Borrows the spin timer, so a start_spinning() during this wait would cancel the
            // retry.
            self->spin_timer_.async_wait([self](const boost::system::error_code& error) {
                if (!error) self->join_room();
            });
        }
    });
}

void LoadBot::start_spinning(std::chrono::milliseconds first_delay) {
    asio::post(strand_, [self = shared_from_this(), first_delay] { self->schedule_spin(first_delay); });
}

void LoadBot::schedule_spin(std::chrono::milliseconds delay) {
    spin_timer_.expires_after(delay);
    spin_timer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
        // Once spinning is off the chain ends here without a new wait, and start_spinning() has to
        // begin it again.
        if (error || self->ended_ || !self->totals_.spinning) return;
        // Count and time are set before the request goes out, so an answer cannot be measured
        // against the previous spin.
        self->room_->receipts = 0;
        self->room_->spin_sent_ns = now_ns();
        ++self->totals_.spins_sent;
        self->send(protocol::request::spin());
        self->schedule_spin(self->spin_interval_);
    });
}

void LoadBot::stop() {
    asio::post(strand_, [self = shared_from_this()] {
        // Set before the close, so the aborted read and write find ended_ in give_up() and are not
        // counted as lost.
        self->ended_ = true;
        self->spin_timer_.cancel();
        boost::system::error_code ignored;
        self->ws_->next_layer().close(ignored);
    });
}

void LoadBot::send(std::string frame) {
    // Must run on the strand, as the outbox and writing_ have no lock.
    outbox_.push_back(std::move(frame));
    if (!writing_) write_next();
}

void LoadBot::write_next() {
    if (outbox_.empty() || ended_) return;
    writing_ = true;
    ws_->async_write(asio::buffer(outbox_.front()), [self = shared_from_this(), ws = ws_, generation = generation_](
                                                        const boost::system::error_code& error, std::size_t) {
        // After a redirect, writing_ and the outbox belong to the new stream; a late completion
        // must not pop a frame it did not send.
        if (generation != self->generation_) return;
        self->writing_ = false;
        if (error) return self->give_up(self->counted_);
        self->outbox_.pop_front();
        self->write_next();
    });
}

void LoadBot::give_up(bool was_connected) {
    // Closing the socket aborts the other pending operations, and their handlers come here too;
    // the flag lets the first alone count.
    if (ended_) return;
    ended_ = true;
    spin_timer_.cancel();
    if (was_connected) {
        // connected is not lowered, so the connections still held are connected minus lost.
        ++totals_.lost;
    } else {
        --totals_.connecting;
        ++totals_.failed;
    }
    boost::system::error_code ignored;
    ws_->next_layer().close(ignored);
}

} // namespace wickspin::bench
