/*
 * Runs a relay inside the test process and drives it in two ways: TestPlayer goes through the real
 * client, while RawSocket controls single frames and even raw bytes. The relay works on its own
 * two threads. A player's events reach its log only when the test calls a method that pumps them;
 * expect() then marks entries as taken, while the other queries just read the log. eventually() is
 * the polling wait behind both event expectations and the relay's shutdown.
 */
#include "testsupport/server/relay_test_harness.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <sys/time.h>

#include "protocol/relay_messages.h"
#include "server/relay/backend_match_staker.h"
#include "server/relay/backend_session_verifier.h"

namespace wickspin::relay::testing {

namespace asio = boost::asio;
using asio::ip::tcp;

// The condition runs on the caller's thread and is checked before the deadline, so it is tried at
// least once even with a zero wait. It may have side effects, as in expect(), and is not called
// again once it has returned true.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

RelaySettings quick_settings() {
    RelaySettings settings;
    settings.heartbeat_timeout = 2s;
    settings.hello_timeout = 2s;
    // The size limits are small so that tests reach them with little traffic: 16 frames of 4096
    // bytes make up max_queued_bytes, and 4 make up max_room_buffered_bytes.
    settings.max_frame_bytes = 4096;
    settings.max_queued_bytes = 64 * 1024;
    settings.max_bad_frames = 5;
    // The rate limits' own tests set theirs on a manual clock; the others must never meet them.
    settings.max_frames_per_second = 1'000'000;
    settings.max_frame_burst = 1'000'000;
    settings.max_room_buffered_bytes = 16 * 1024;
    return settings;
}

RunningRelay::RunningRelay(RelaySettings settings, unsigned short port, std::optional<tcp::endpoint> backend,
                           std::shared_ptr<const RelayClock> clock) {
    // Copied out first because settings is moved in the same call that needs this value, and the
    // order in which arguments are evaluated is not fixed.
    const auto verify_timeout = settings.verify_timeout;
    std::shared_ptr<MatchStaker> staker;
    // Without both a backend and a service key the relay is given a null staker.
    if (backend && !settings.service_key.empty()) {
        staker = std::make_shared<BackendMatchStaker>(io_, *backend, settings.service_key, settings.stake_timeout);
    }
    server_ = std::make_unique<RelayServer>(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), std::move(settings),
                                            std::make_unique<BackendSessionVerifier>(io_, backend, verify_timeout),
                                            std::move(staker), std::move(clock));
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
}

RunningRelay::~RunningRelay() {
    // A relay that does not drain in time is cut off with io_.stop(); otherwise run() might not
    // return and the joins below would hang.
    if (!stop_and_drain()) io_.stop();
    for (auto& thread : threads_) thread.join();
}

// The context is not stopped by force here. stopped() turns true once run() has no work left, so
// success means that the relay's pending operations have all ended. Success is remembered, so the
// destructor does not stop the server a second time.
bool RunningRelay::stop_and_drain(std::chrono::milliseconds within) {
    if (drained_) return true;
    server_->stop();
    drained_ = eventually([this] { return io_.stopped(); }, within);
    return drained_;
}

TestPlayer::TestPlayer(std::string url, std::string nickname, std::string user_id, std::chrono::milliseconds heartbeat_timeout)
    : nickname_(std::move(nickname)), user_id_(std::move(user_id)),
      client_(net::RelayClientSettings{std::move(url), "wickspin", "1", 5s, heartbeat_timeout}) {}

void TestPlayer::connect_and_wait() {
    client_.connect(nickname_, user_id_, token_);
    expect(net::RelayEventKind::ConnectedToMaster);
}

void TestPlayer::create_and_wait(const std::string& room_name) {
    client_.create_room(room_name);
    expect(net::RelayEventKind::JoinedRoom);
}

// Each wait takes one JoinedRoom event, so joining again later waits for a new event and is not
// satisfied by the earlier one.
void TestPlayer::join_random_and_wait() {
    client_.join_random_room();
    expect(net::RelayEventKind::JoinedRoom);
}

void TestPlayer::pump() {
    // Events are moved out of the client but stay in seen_ for the player's lifetime, so later
    // queries can still look back at them.
    for (auto& event : client_.poll()) seen_.push_back({std::move(event), false});
}

// Searches from the oldest entry and takes the first untaken match. Events passed over remain
// available, so a test can expect A and then B even when B arrived first.
net::RelayEvent TestPlayer::expect(net::RelayEventKind kind, const std::function<bool(const net::RelayEvent&)>& match,
                                   std::chrono::milliseconds within) {
    std::optional<net::RelayEvent> found;
    eventually(
        [&] {
            pump();
            for (auto& seen : seen_) {
                if (!seen.taken && seen.event.kind == kind && (!match || match(seen.event))) {
                    seen.taken = true;
                    // Copied, not moved: all_of() and kinds_in_order() still read taken entries.
                    found = seen.event;
                    return true;
                }
            }
            return false;
        },
        within);
    // The failure is recorded without ending the test, so the caller gets a substitute Error event
    // to carry on with.
    if (!found) {
        ADD_FAILURE() << nickname_ << " did not get event kind " << static_cast<int>(kind) << " in time";
        return net::make_event(net::RelayEventKind::Error, "test", "missing event");
    }
    return *found;
}

bool TestPlayer::stays_without(net::RelayEventKind kind, std::chrono::milliseconds quiet) {
    // Compares counts, so events that came before the call do not matter, whether taken or not.
    // all_of() pumps first, which puts events already waiting into the first count.
    const auto before = all_of(kind).size();
    std::this_thread::sleep_for(quiet);
    return all_of(kind).size() == before;
}

std::vector<net::RelayEventKind> TestPlayer::kinds_in_order() {
    pump();
    std::vector<net::RelayEventKind> kinds;
    for (const auto& seen : seen_) kinds.push_back(seen.event.kind);
    return kinds;
}

std::vector<net::RelayEvent> TestPlayer::all_of(net::RelayEventKind kind) {
    pump();
    std::vector<net::RelayEvent> matching;
    for (const auto& seen : seen_) {
        if (seen.event.kind == kind) matching.push_back(seen.event);
    }
    return matching;
}

RawSocket::RawSocket(unsigned short port, std::string target, int receive_buffer_bytes) : ws_(io_) {
    auto& socket = ws_.next_layer();
    socket.open(tcp::v4());
    // Set before connecting, because TCP settles its window scaling during the handshake. A small
    // buffer makes the relay's output back up sooner when the test does not read; zero keeps the
    // system's default.
    if (receive_buffer_bytes > 0) socket.set_option(asio::socket_base::receive_buffer_size(receive_buffer_bytes));
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    ws_.handshake("127.0.0.1:" + std::to_string(port), target);
}

void RawSocket::send_text(const std::string& text) {
    // The text or binary mode stays on the stream until changed, so each send sets its own.
    ws_.text(true);
    ws_.write(asio::buffer(text));
}

// Gives nullopt when the deadline passes, 0 when the write itself fails, and otherwise the close
// code known once reading ends. One deadline covers both writing and reading, which is why the
// operations are asynchronous.
std::optional<int> RawSocket::close_code_after_sending(const std::string& text, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    std::optional<boost::system::error_code> outcome;
    const auto run_until_outcome = [&] {
        // After the write phase the context may have run out of work and count as stopped; without
        // a restart the read phase would return at once.
        io_.restart();
        while (!outcome && std::chrono::steady_clock::now() < deadline) {
            io_.run_one_for(deadline - std::chrono::steady_clock::now());
        }
    };
    ws_.text(true);
    // Keeps the text in a single frame, so its header announces the full length.
    ws_.auto_fragment(false);
    ws_.async_write(asio::buffer(text), [&](const boost::system::error_code& error, std::size_t) { outcome = error; });
    run_until_outcome();
    if (!outcome) return std::nullopt;
    if (*outcome) return 0;
    outcome.reset();
    boost::beast::flat_buffer buffer;
    // Reads and discards messages until a read fails, which is how a close shows itself. It is a
    // std::function so that the handler can start the next read by calling it again.
    std::function<void()> read_next = [&] {
        ws_.async_read(buffer, [&](const boost::system::error_code& error, std::size_t) {
            buffer.clear();
            if (error) {
                outcome = error;
            } else {
                read_next();
            }
        });
    };
    read_next();
    run_until_outcome();
    if (!outcome) return std::nullopt;
    return static_cast<int>(ws_.reason().code);
}

void RawSocket::send_binary(const std::string& bytes) {
    ws_.binary(true);
    ws_.write(asio::buffer(bytes));
}

void RawSocket::set_read_deadline(std::chrono::milliseconds within) {
    timeval timeout{};
    timeout.tv_sec = static_cast<time_t>(within.count() / 1000);
    // tv_usec holds only the part below one second: 1500 ms becomes 1 s and 500000 µs.
    timeout.tv_usec = static_cast<suseconds_t>((within.count() % 1000) * 1000);
    setsockopt(ws_.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

std::optional<std::string> RawSocket::read_text(std::chrono::milliseconds within) {
    set_read_deadline(within);
    boost::beast::flat_buffer buffer;
    boost::system::error_code error;
    ws_.read(buffer, error);
    // Any read error gives nullopt, a close included; read_until_closed() is the one that tells
    // the close code.
    if (error) return std::nullopt;
    return boost::beast::buffers_to_string(buffer.data());
}

std::optional<int> RawSocket::read_until_closed(std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
        set_read_deadline(within);
        // A fresh buffer on each turn drops the messages that arrive ahead of the close.
        boost::beast::flat_buffer buffer;
        boost::system::error_code error;
        ws_.read(buffer, error);
        if (error == boost::beast::websocket::error::closed) return static_cast<int>(ws_.reason().code);
        if (error == asio::error::would_block || error == asio::error::try_again) return std::nullopt;
        // The relay's close frame may have come before the socket went.
        if (error) return static_cast<int>(ws_.reason().code);
    }
    return std::nullopt;
}

void RawSocket::say_hello(const std::string& nickname, const std::string& user_id) {
    send_text(protocol::request::hello("wickspin", "1", nickname, user_id));
    const auto welcome = read_text();
    // A failed ASSERT leaves only this function. The calling test goes on unless it checks for a
    // fatal failure itself.
    ASSERT_TRUE(welcome.has_value());
    ASSERT_EQ(op_of(*welcome), "welcome");
}

// Writes beneath the WebSocket layer, so a test can send partial or malformed frames, for instance
// a text_frame_header() without its payload.
void RawSocket::send_bytes(const std::string& bytes) { asio::write(ws_.next_layer(), asio::buffer(bytes)); }

std::string RawSocket::read_bytes(std::size_t count, std::chrono::milliseconds within) {
    set_read_deadline(within);
    std::string bytes(count, '\0');
    boost::system::error_code error;
    const auto read = asio::read(ws_.next_layer(), asio::buffer(bytes), error);
    // On an error or end of stream fewer bytes may have come; the string is cut to what was read,
    // so callers should check its size.
    bytes.resize(read);
    return bytes;
}

std::string text_frame_header(std::uint64_t length) {
    // A whole text frame, masked, its length in the shortest of the three forms (as the protocol demands).
    std::string header{'\x81'};
    constexpr unsigned masked = 0x80;
    const auto length_bytes = [&](int bytes) {
        // Most significant byte first: for length 300 and two bytes the shifts are 8 and 0, giving
        // 0x01 0x2C.
        for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) header.push_back(static_cast<char>((length >> shift) & 0xFF));
    };
    // Length 125 fits into the second byte itself (0xFD). Length 300 gives the marker 0xFE and two
    // length bytes, and 70000 gives 0xFF and eight.
    if (length < 126) {
        header.push_back(static_cast<char>(masked | length));
    } else if (length <= 0xFFFF) {
        header.push_back(static_cast<char>(masked | 126));
        length_bytes(2);
    } else {
        header.push_back(static_cast<char>(masked | 127));
        length_bytes(8);
    }
    // The four bytes of the mask key end the header, which is 6, 8 or 14 bytes long depending on
    // the length form.
    header.append(4, '\0');
    return header;
}

// Text that is not JSON, or not an object, gives an empty string, as does a missing "op". An "op"
// that is not a string makes value() throw.
std::string op_of(const std::string& frame) {
    const auto message = nlohmann::json::parse(frame, nullptr, false);
    return message.is_object() ? message.value("op", "") : "";
}

std::string code_of(const std::string& frame) {
    const auto message = nlohmann::json::parse(frame, nullptr, false);
    return message.is_object() ? message.value("code", "") : "";
}

} // namespace wickspin::relay::testing
