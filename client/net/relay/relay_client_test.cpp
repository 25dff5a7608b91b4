// The transport's own behaviour where no relay is needed: failures reach poll() as events, and a
// server that stops answering is noticed by the heartbeat.
#include <atomic>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include "client/net/relay/relay_client.h"

namespace wickspin::net {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
using asio::ip::tcp;

// Polls the client until an event of `kind` arrives or the (generous) deadline passes.
std::optional<RelayEvent> wait_for(RelayClient& client, RelayEventKind kind, std::chrono::milliseconds within = 15s) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
        // Each poll empties the queue, so events of other kinds, and those behind the match in the
        // same batch, are lost to later calls. A test that needs two events must wait for them in
        // order of arrival.
        for (auto& event : client.poll()) {
            if (event.kind == kind) return event;
        }
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}

unsigned short unused_port() {
    asio::io_context io;
    // Port 0 lets the system choose a free port. The acceptor closes on return, which leaves
    // nothing listening there.
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return acceptor.local_endpoint().port();
}

TEST(RelayClientFailures, nothing_listening_is_a_failed_connection) {
    RelayClient client(RelayClientSettings{"ws://127.0.0.1:" + std::to_string(unused_port()) + "/relay"});
    client.connect("alice", "a");
    const auto failed = wait_for(client, RelayEventKind::ConnectFailed);
    // There is just one node, so its first failure is final: RelayClient has no other to try and
    // queues the event.
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->code, "connection");
    EXPECT_FALSE(client.connected());
}

TEST(RelayClientFailures, a_bad_address_is_a_failed_connection) {
    // The scheme is refused by the URL parser inside connect(), which queues the failure itself
    // and opens no connection.
    RelayClient client(RelayClientSettings{"http://127.0.0.1/relay"});
    client.connect("alice", "a");
    ASSERT_TRUE(wait_for(client, RelayEventKind::ConnectFailed).has_value());
}

TEST(RelayClientFailures, an_operation_without_a_connection_is_reported_not_thrown) {
    RelayClient client(RelayClientSettings{});
    client.join_random_room();
    // The request is posted to the I/O thread, which finds no connection and queues the error, so
    // a single poll right after the call could come too early.
    const auto error = wait_for(client, RelayEventKind::Error);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, "connection");
}

TEST(RelayClientFailures, poll_without_events_returns_at_once) {
    RelayClient client(RelayClientSettings{});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.poll([](const RelayEvent&) {}), 0U);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

// Accepts one WebSocket, then never reads again: pings from the client go unanswered.
class MuteServer {
public:
    // The acceptor is bound before the thread starts, so port() is known as soon as the
    // constructor returns. The thread is assigned in the body, when the other members it uses
    // already exist.
    MuteServer() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        thread_ = std::thread([this] {
            tcp::socket socket(io_);
            acceptor_.accept(socket);
            ws_ = std::make_unique<boost::beast::websocket::stream<tcp::socket>>(std::move(socket));
            // Answers the WebSocket handshake. The thread then ends, but ws_ keeps the socket
            // open, so the client sees silence and not a closed connection.
            ws_->accept();
            accepted_ = true;
        });
    }
    // The join waits for the accept and the handshake, so a test has to let a client connect
    // before its server goes out of scope.
    ~MuteServer() { thread_.join(); }
    unsigned short port() const { return acceptor_.local_endpoint().port(); }
    bool accepted() const { return accepted_; }

private:
    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::unique_ptr<boost::beast::websocket::stream<tcp::socket>> ws_;
    // Written by the server thread and read by the test's thread, hence atomic.
    std::atomic<bool> accepted_ = false;
    std::thread thread_;
};

TEST(RelayClientHeartbeat, a_server_that_stops_answering_is_reported_lost) {
    MuteServer server;
    RelayClient client(
        RelayClientSettings{"ws://127.0.0.1:" + std::to_string(server.port()) + "/relay", "wickspin", "1", 5s, 300ms});
    // The 300 ms heartbeat time-out is what ends this connection; the 5 s limit covers connecting
    // and the handshake.
    client.connect("alice", "a");
    // The hello is never answered, so this counts as a failed connection, found by the heartbeat.
    const auto failed = wait_for(client, RelayEventKind::ConnectFailed);
    ASSERT_TRUE(failed.has_value());
    // This text comes from the time-out branch of RelayConnection::on_frame, so a failure with
    // another cause does not pass.
    EXPECT_NE(failed->message.find("stopped answering"), std::string::npos) << failed->message;
    EXPECT_TRUE(server.accepted());
}

// Relay nodes of a cluster: whichever the client starts at, it goes on past those it cannot reach.
TEST(RelayClientNodes, nodes_that_cannot_be_reached_are_passed_over_for_one_that_answers) {
    MuteServer server;
    const auto dead = [] { return "ws://127.0.0.1:" + std::to_string(unused_port()) + "/relay"; };
    RelayClientSettings settings;
    // The live node is at index 2 and the start is random. The longest way round starts at index 3
    // and goes 3, 0, 1, 2, so the fourth try reaches it.
    settings.urls = {dead(), dead(), "ws://127.0.0.1:" + std::to_string(server.port()) + "/relay", dead()};
    RelayClient client(settings);
    client.connect("alice", "a");
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (!server.accepted() && std::chrono::steady_clock::now() < deadline) {
        // A node that is passed over must stay invisible to the game, so a ConnectFailed before
        // the server accepts fails the test.
        for (const auto& event : client.poll()) EXPECT_NE(event.kind, RelayEventKind::ConnectFailed) << event.message;
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(server.accepted());
}

TEST(RelayClientNodes, when_no_node_can_be_reached_the_connection_fails_once_all_were_tried) {
    RelayClientSettings settings;
    // After the third failure nodes_tried is 3, no longer below the number of nodes, and only then
    // does the failure reach poll().
    for (int i = 0; i < 3; ++i) settings.urls.push_back("ws://127.0.0.1:" + std::to_string(unused_port()) + "/relay");
    RelayClient client(settings);
    client.connect("alice", "a");
    const auto failed = wait_for(client, RelayEventKind::ConnectFailed);
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->code, "connection");
}

TEST(RelayClientShutdown, destroying_a_connecting_client_returns_promptly) {
    MuteServer server;
    const auto start = std::chrono::steady_clock::now();
    {
        // The inner scope destroys the client before the time is taken, while the server is still
        // there. The server never answers a close frame, so on an open connection the 500 ms
        // linger timer has to end the wait.
        RelayClient client(RelayClientSettings{"ws://127.0.0.1:" + std::to_string(server.port()) + "/relay"});
        client.connect("alice", "a");
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (!server.accepted() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

} // namespace
} // namespace wickspin::net
