#include "bench/soak/soak_bot.h"

#include <iostream>
#include <mutex>

#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http.hpp>

#include "protocol/relay_messages.h"

namespace wickspin::bench {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Percent-encodes a form value: letters, digits, '-', '_' and '.' stay, and other bytes become two
// hex digits, so '@' (0x40) turns into %40. The loop reads unsigned char because std::isalnum must
// not be given a negative value, and because the shift then yields an index from 0 to 15.
std::string form_escaped(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A socket from `source`, connected to `host:port`, whose reads give up after 15 s.
tcp::socket connected_socket(asio::io_context& io, const asio::ip::address& source, const asio::ip::address& host,
                             unsigned short port) {
    tcp::socket socket(io);
    socket.open(tcp::v4());
    // Binding before connecting fixes the source address, which the system would otherwise choose.
    // Port 0 leaves the choice of a free port to the system.
    socket.bind(tcp::endpoint(source, 0));
    socket.connect(tcp::endpoint(host, port));
    // Turns off the batching of small writes, so short frames leave at once.
    socket.set_option(tcp::no_delay(true));
    return socket;
}

} // namespace

// The target is copied, but the totals are held by reference and must outlive the bot.
SoakBot::SoakBot(int index, SoakTarget target, asio::ip::address source, SoakTotals& totals)
    : index_(index), target_(target), source_(source), totals_(totals) {}

// The counter is atomic and needs no lock. The mutex is static, hence shared by all bots, and
// keeps their lines on stderr from mixing.
void SoakBot::error(const std::string& what) {
    static std::mutex output;
    ++totals_.errors;
    std::lock_guard lock(output);
    std::cerr << "bot " << index_ << ": " << what << "\n";
}

// A failed sign-up ends the bot, since no round can be played without a token. A failed round is
// only counted, and the next one begins with a new connection. Failures after stopping is set are
// not counted.
void SoakBot::run() {
    try {
        sign_up_and_in();
    } catch (const std::exception& failure) {
        return error(std::string("sign-up: ") + failure.what());
    }
    for (int round = 0; !totals_.stopping; ++round) {
        try {
            play_round(round);
        } catch (const std::exception& failure) {
            if (!totals_.stopping) error(failure.what());
        }
        if (ws_) {
            beast::error_code ignored;
            // Closing the TCP socket makes a pending read finish with an error. Its handler has to
            // run before the next round, because it writes read_error_ and read_done_. If reading_
            // stayed true, next_message would wait for a read that was never started on the new
            // connection, and bytes left in buffer_ would run into its first message.
            ws_->next_layer().close(ignored);
            ws_.reset();
            // A read still pending on the closed socket completes now; nothing else is left.
            io_.restart();
            io_.run();
            reading_ = false;
            buffer_.clear();
        }
    }
}

// Sends one request on a connection of its own and throws when the status is not the expected one.
// A body that is not JSON does not throw: parsing runs with exceptions off and returns a discarded
// value.
nlohmann::json SoakBot::http(const std::string& method, const std::string& target, const std::string& form, unsigned status) {
    auto socket = connected_socket(io_, source_, target_.host, target_.api_port);
    http::request<http::string_body> request{method == "POST" ? http::verb::post : http::verb::get, target, 11};
    request.set(http::field::host, target_.host.to_string());
    // The token is empty until the login has answered, so sign-up and login go out without this
    // header.
    if (!token_.empty()) request.set(http::field::authorization, "Bearer " + token_);
    if (method == "POST") {
        request.set(http::field::content_type, "application/x-www-form-urlencoded");
        request.body() = form;
    }
    request.keep_alive(false);
    // Sets Content-Length from the body, so it has to follow the assignment of the form.
    request.prepare_payload();
    http::write(socket, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    // Counted before the status check, so calls with an unexpected answer are included.
    ++totals_.api_calls;
    if (response.result_int() != status) {
        throw std::runtime_error(method + " " + target + " answered " + std::to_string(response.result_int()) + ": " +
                                 response.body());
    }
    return nlohmann::json::parse(response.body(), nullptr, false);
}

void SoakBot::sign_up_and_in() {
    // The index separates the bots of one run, and the clock reading separates this run's accounts
    // from those an earlier run left on the same server.
    const auto stamp = std::to_string(Clock::now().time_since_epoch().count());
    const std::string email = "soak-" + std::to_string(index_) + "-" + stamp + "@soak.invalid";
    const std::string password = "soak-password-" + stamp;
    http("POST", "/api/signup_api.php",
         "name=Soak" + std::to_string(index_) + "&email=" + form_escaped(email) + "&password=" + form_escaped(password) +
             "&type=NORMAL",
         200);
    const auto login =
        http("POST", "/api/login_api.php", "email=" + form_escaped(email) + "&password=" + form_escaped(password), 200);
    token_ = login["data"]["session_token"].get<std::string>();
    user_id_ = login["data"]["tbl_users_id"].get<std::string>();
}

// A read that outlasts the deadline is left pending, and the next call picks it up instead of
// starting another, as a WebSocket stream allows only one at a time. A creator polling every 200
// ms can thus carry the same read through many calls.
std::optional<nlohmann::json> SoakBot::next_message(Clock::time_point deadline) {
    if (!reading_) {
        reading_ = true;
        read_done_ = false;
        ws_->async_read(buffer_, [this](const beast::error_code& error, std::size_t) {
            read_error_ = error;
            read_done_ = true;
        });
    }
    // An io_context that has run out of work counts as stopped, and run_one_until would return at
    // once without this restart.
    io_.restart();
    while (!read_done_ && Clock::now() < deadline) io_.run_one_until(deadline);
    if (!read_done_) return std::nullopt;
    reading_ = false;
    if (read_error_) throw std::runtime_error("relay connection lost: " + read_error_.message());
    auto message = nlohmann::json::parse(beast::buffers_to_string(buffer_.data()), nullptr, false);
    // Without this the next message would be appended to the one just parsed.
    buffer_.consume(buffer_.size());
    const auto op = message.is_object() ? message.value("op", "") : "";
    if (op == protocol::server_op::error) throw std::runtime_error("relay refused a frame: " + message.dump());
    // Stakes are counted here because no caller waits for this message, which may arrive among
    // others at several points of a round.
    if (op == protocol::server_op::stake_taken) ++totals_.stakes;
    return message;
}

// The next message of `op`, passing over the room's news (players, master, replays).
nlohmann::json SoakBot::expect(std::string_view op, std::chrono::milliseconds within) {
    // The deadline is fixed once, so messages that are passed over do not extend the wait.
    const auto deadline = Clock::now() + within;
    while (auto message = next_message(deadline)) {
        if (message->value("op", "") == op) return *message;
    }
    throw std::runtime_error("no " + std::string(op) + " within " + std::to_string(within.count()) + " ms");
}

void SoakBot::send(const std::string& frame) { ws_->write(asio::buffer(frame)); }

void SoakBot::play_round(int round) {
    http("GET", "/api/wallet", "", 200);

    ws_.emplace(connected_socket(io_, source_, target_.host, target_.relay_port));
    ws_->handshake(target_.host.to_string(), "/relay");
    ws_->text(true);
    send(protocol::request::hello("wickspin", "soak", "Soak" + std::to_string(index_), user_id_, token_));
    const auto welcome = expect(protocol::server_op::welcome);
    if (welcome.value("user_id", "") != user_id_) throw std::runtime_error("welcomed as " + welcome.dump());

    // Matchmaking: a waiting room if there is one, else a room of our own until someone comes.
    send(protocol::request::join_random());
    nlohmann::json joined;
    while (true) {
        auto message = next_message(Clock::now() + std::chrono::seconds(10));
        if (!message) throw std::runtime_error("no answer to join_random");
        const auto op = message->value("op", "");
        if (op == protocol::server_op::joined) {
            joined = *message;
            break;
        }
        if (op == protocol::server_op::join_failed) {
            send(protocol::request::create_room("soak-" + std::to_string(index_) + "-" + std::to_string(round), true, true, 2));
            joined = expect(protocol::server_op::joined);
            break;
        }
    }
    const bool creator = joined.value("created", false);
    if (creator) {
        const auto deadline = Clock::now() + target_.partner_wait;
        bool partner = false;
        while (!partner && !totals_.stopping) {
            auto message = next_message(std::min(deadline, Clock::now() + std::chrono::milliseconds(200)));
            if (message) partner = message->value("op", "") == protocol::server_op::player_entered;
            if (!message && Clock::now() >= deadline) break;
        }
        if (!partner) {
            ++totals_.unmatched;
            send(protocol::request::leave_room(false));
            expect(protocol::server_op::left_room);
            ws_->close(websocket::close_code::normal);
            return;
        }
        // The match starts: each signed-in player's stake is taken before the start call arrives.
        send(protocol::request::rpc(protocol::match_start_method, true, {}));
    }
    // Both players see the start call (the joiner maybe as a replay), then every spin of the match.
    for (bool started = false; !started;) {
        const auto message = next_message(Clock::now() + std::chrono::seconds(10));
        if (!message) throw std::runtime_error("no start call");
        const auto op = message->value("op", "");
        started = op == protocol::server_op::rpc && message->value("method", "") == protocol::match_start_method;
        if (op == protocol::server_op::match_cancelled) {
            // The backend did not take both stakes within the relay's hold: no match, nothing taken.
            ++totals_.called_off;
            send(protocol::request::leave_room(false));
            expect(protocol::server_op::left_room);
            ws_->close(websocket::close_code::normal);
            return;
        }
        if (!started && op == protocol::server_op::player_left) {
            // The creator gave up waiting just as this player came: no match this round.
            ++totals_.unmatched;
            send(protocol::request::leave_room(false));
            expect(protocol::server_op::left_room);
            ws_->close(websocket::close_code::normal);
            return;
        }
    }
    for (int i = 0; i < target_.spins_per_player; ++i) send(protocol::request::spin());
    for (int received = 0; received < 2 * target_.spins_per_player;) {
        const auto message = next_message(Clock::now() + std::chrono::seconds(10));
        if (!message) throw std::runtime_error("spins stopped after " + std::to_string(received));
        const auto op = message->value("op", "");
        if (op == protocol::server_op::spin_result) {
            ++received;
            ++totals_.spins;
        } else if (op == protocol::server_op::player_left) {
            throw std::runtime_error("the partner left mid-match");
        }
    }
    ++totals_.matches;
    send(protocol::request::leave_room(false));
    expect(protocol::server_op::left_room);
    ws_->close(websocket::close_code::normal);
}

} // namespace wickspin::bench
