#pragma once
// What the relay's tests share: a relay on loopback, players on the real client transport, and a
// bare WebSocket for frames no well-behaved client would send.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/websocket.hpp>

#include "client/net/relay/relay_client.h"
#include "server/relay/relay_server.h"

namespace wickspin::relay::testing {

using namespace std::chrono_literals;

// Generous: the suite runs on a loaded two-core machine, under sanitizers too.
inline constexpr std::chrono::milliseconds patience = 15s;

// Polls `done` until it holds or `within` passes; returns whether it held.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds within = patience);

// Settings with short time-outs so that the tests wait milliseconds, not seconds.
RelaySettings quick_settings();

// A relay on 127.0.0.1 with a free port, its io_context on two threads. Session tokens are checked
// with the api at `backend`; without one, players are guests and a hello with a token is refused.
// With a backend and a `service_key` in the settings, match stakes are taken there.
class RunningRelay {
public:
    // With a `clock`, the relay's rate limits run on it (a test's ManualRelayClock) instead of real time.
    explicit RunningRelay(RelaySettings settings = quick_settings(), unsigned short port = 0,
                          std::optional<boost::asio::ip::tcp::endpoint> backend = std::nullopt,
                          std::shared_ptr<const RelayClock> clock = nullptr);
    RunningRelay(RelaySettings settings, std::shared_ptr<const RelayClock> clock)
        : RunningRelay(std::move(settings), 0, std::nullopt, std::move(clock)) {}
    ~RunningRelay();
    RunningRelay(const RunningRelay&) = delete;
    RunningRelay& operator=(const RunningRelay&) = delete;

    unsigned short port() const { return server_->local_endpoint().port(); }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port()) + "/relay"; }
    RelayServer& server() { return *server_; }
    // Stops the relay and waits until its io_context has run out of work; returns whether it did in time.
    bool stop_and_drain(std::chrono::milliseconds within = patience);

private:
    boost::asio::io_context io_;
    std::unique_ptr<RelayServer> server_;
    std::vector<std::thread> threads_;
    bool drained_ = false;
};

// A player on the real client transport, with the events it has seen kept for the test to check.
class TestPlayer {
public:
    TestPlayer(std::string url, std::string nickname, std::string user_id, std::chrono::milliseconds heartbeat_timeout = 10s);

    net::RelayClient& client() { return client_; }
    const std::string& nickname() const { return nickname_; }
    const std::string& user_id() const { return user_id_; }
    // The session token said at the next connect (a signed-in player's).
    void use_token(std::string token) { token_ = std::move(token); }

    // connect() and wait for ConnectedToMaster.
    void connect_and_wait();
    // Create or join, and wait for JoinedRoom.
    void create_and_wait(const std::string& room_name);
    void join_random_and_wait();
    // Waits for the first not yet taken event of `kind` that satisfies `match`, and takes it.
    // Fails the test (and returns an event of kind Error) when none comes in time.
    net::RelayEvent expect(net::RelayEventKind kind, const std::function<bool(const net::RelayEvent&)>& match = {},
                           std::chrono::milliseconds within = patience);
    // True when no event of `kind` arrives within `quiet` (a short, bounded wait).
    bool stays_without(net::RelayEventKind kind, std::chrono::milliseconds quiet = 300ms);
    // Every event of `kind` seen so far, taken or not.
    std::vector<net::RelayEvent> all_of(net::RelayEventKind kind);
    // The kind of every event seen so far, in the order they came.
    std::vector<net::RelayEventKind> kinds_in_order();
    void pump();

private:
    struct Seen {
        net::RelayEvent event;
        bool taken = false;
    };
    std::string nickname_;
    std::string user_id_;
    std::string token_;
    net::RelayClient client_;
    std::deque<Seen> seen_;
};

// A WebSocket with no manners: sends whatever the test gives it and reads with a deadline.
class RawSocket {
public:
    // A `receive_buffer_bytes` above 0 makes a reader on a slow link: the kernel takes little for it.
    explicit RawSocket(unsigned short port, std::string target = "/relay", int receive_buffer_bytes = 0);
    void send_text(const std::string& text);
    // Sends one frame of `text` (never split in fragments) to its end, as a client that writes before
    // it reads, then reads until the relay closes; returns the close code it read (0 when the
    // connection was reset or just vanished), or nullopt when it did not end in time.
    std::optional<int> close_code_after_sending(const std::string& text, std::chrono::milliseconds within = patience);
    void send_binary(const std::string& bytes);
    // The next text frame, or nullopt when the connection ended or nothing came in time.
    std::optional<std::string> read_text(std::chrono::milliseconds within = patience);
    // Reads until the relay closes the connection; returns the close code (0 when it just vanished).
    std::optional<int> read_until_closed(std::chrono::milliseconds within = patience);
    void say_hello(const std::string& nickname = "raw", const std::string& user_id = "raw-id");
    // Bytes as they are, past the WebSocket: half a frame, say, or one no library would send.
    void send_bytes(const std::string& bytes);
    // The next `count` bytes as they come off the socket, or what came of them when the connection
    // ended or nothing more came in time.
    std::string read_bytes(std::size_t count, std::chrono::milliseconds within = patience);
    boost::asio::ip::tcp::socket& tcp() { return ws_.next_layer(); }

private:
    void set_read_deadline(std::chrono::milliseconds within);
    boost::asio::io_context io_;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
};

// The header of a client's text frame announcing `length` bytes, masked with a key of zeros (so
// the payload goes as it is).
std::string text_frame_header(std::uint64_t length);

// Op and code of a frame the relay sent.
std::string op_of(const std::string& frame);
std::string code_of(const std::string& frame);

} // namespace wickspin::relay::testing
