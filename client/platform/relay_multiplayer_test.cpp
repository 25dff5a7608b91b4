// The room service seam against a relay stand-in that answers only when the test says so, so the
// order of a new hello and a room request is fixed, not left to the speed of the machine.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "client/platform/relay_multiplayer.h"
#include "protocol/relay_messages.h"

namespace wickspin::app {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// A relay that records what each connection says and answers nothing by itself: Welcome answers a
// connection's hello, Join its join with a room of one holding the player its hello named.
class ScriptedRelay {
public:
    struct Connection {
        std::string nickname, token;
        std::vector<std::string> ops; // in order of arrival, the hello first
        bool closed = false;
    };

    ScriptedRelay() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        Accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~ScriptedRelay() {
        asio::post(io_, [this] {
            acceptor_.close();
            for (auto& link : links_) beast::get_lowest_layer(link->ws).close();
        });
        thread_.join();
    }
    ScriptedRelay(const ScriptedRelay&) = delete;
    ScriptedRelay& operator=(const ScriptedRelay&) = delete;

    [[nodiscard]] std::string url() const {
        return "ws://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/relay";
    }

    // Waits until `seen` holds of the connections (by arrival); false after ten seconds of real time.
    bool WaitFor(const std::function<bool(const std::vector<Connection>&)>& seen) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return seen(connections_); });
    }
    // The first connection that asked to join a random room.
    std::optional<std::size_t> Joiner() {
        std::optional<std::size_t> found;
        WaitFor([&](const std::vector<Connection>& connections) {
            for (std::size_t i = 0; i < connections.size() && !found; ++i) {
                if (Said(connections[i], protocol::client_op::join_random)) found = i;
            }
            return found.has_value();
        });
        return found;
    }
    [[nodiscard]] Connection At(std::size_t index) {
        std::lock_guard lock(mutex_);
        return connections_.at(index);
    }
    static bool Said(const Connection& connection, std::string_view op) {
        return std::find(connection.ops.begin(), connection.ops.end(), op) != connection.ops.end();
    }

    void Welcome(std::size_t index) {
        const auto said = At(index);
        Send(index, nlohmann::json{{"op", protocol::server_op::welcome}, {"nickname", said.nickname}, {"user_id", ""}}.dump());
    }
    void Join(std::size_t index) {
        protocol::RoomInfo room;
        room.name = "room-1";
        room.master_actor = 1;
        room.players.push_back({1, At(index).nickname, ""});
        Send(index, nlohmann::json{{"op", protocol::server_op::joined}, {"room", room}, {"actor", 1}}.dump());
    }

private:
    struct Link {
        explicit Link(tcp::socket socket) : ws(std::move(socket)) {}
        websocket::stream<tcp::socket> ws;
        beast::flat_buffer buffer;
        std::deque<std::string> outbox;
        std::size_t index = 0;
    };

    void Accept() {
        acceptor_.async_accept([this](const boost::system::error_code& error, tcp::socket socket) {
            if (error) return;
            auto link = std::make_shared<Link>(std::move(socket));
            {
                std::lock_guard lock(mutex_);
                link->index = connections_.size();
                connections_.emplace_back();
            }
            links_.push_back(link);
            link->ws.async_accept([this, link](const boost::system::error_code& accept_error) {
                if (!accept_error) Read(link);
            });
            Accept();
        });
    }
    void Read(const std::shared_ptr<Link>& link) {
        link->ws.async_read(link->buffer, [this, link](const boost::system::error_code& error, std::size_t) {
            std::lock_guard lock(mutex_);
            auto& connection = connections_[link->index];
            if (error) {
                connection.closed = true;
            } else {
                const auto frame = nlohmann::json::parse(beast::buffers_to_string(link->buffer.data()));
                link->buffer.consume(link->buffer.size());
                connection.ops.push_back(frame.at("op").get<std::string>());
                if (connection.ops.back() == protocol::client_op::hello) {
                    connection.nickname = frame.value("nickname", "");
                    connection.token = frame.value("token", "");
                }
            }
            changed_.notify_all();
            if (!error) Read(link);
        });
    }
    void Send(std::size_t index, std::string frame) {
        asio::post(io_, [this, index, frame = std::move(frame)]() mutable {
            auto& link = links_.at(index);
            link->outbox.push_back(std::move(frame));
            if (link->outbox.size() == 1) Write(link);
        });
    }
    void Write(const std::shared_ptr<Link>& link) {
        link->ws.text(true);
        link->ws.async_write(asio::buffer(link->outbox.front()),
                             [this, link](const boost::system::error_code& error, std::size_t) {
                                 link->outbox.pop_front();
                                 if (!error && !link->outbox.empty()) Write(link);
                             });
    }

    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::vector<std::shared_ptr<Link>> links_; // only on the relay's thread
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Connection> connections_;
    std::thread thread_;
};

struct Reports : game::MultiplayerCallbacks {
    int connected = 0;
    int lost = 0;
    void OnConnectedToMaster() override { ++connected; }
    void OnDisconnected(const std::string& /*cause*/) override { ++lost; }
};

// Pumps as the engine's frames would until `done` holds; false after ten seconds of real time.
bool PumpUntil(RelayMultiplayer& network, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        network.Pump();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

bool SaidHello(ScriptedRelay& relay, std::size_t connection) {
    return relay.WaitFor(
        [&](const auto& connections) { return connections.size() > connection && !connections[connection].ops.empty(); });
}

// A join or a creation of a room is answered on the connection it was sent on: a new hello (a
// signed-in account's token, a new name) must neither close that connection before the answer nor
// leave the request behind the hello it replaces, or the device waits for a room for ever (the
// player stands on the game mode screen) or shows the others a name it no longer has.
TEST(RelayMultiplayer, a_room_request_goes_with_the_newest_hello_and_is_never_lost_to_one) {
    struct Case {
        const char* what;
        std::string first_nickname;
        // What the device does once connected, up to its request for a random room.
        std::function<void(RelayMultiplayer&, ScriptedRelay&)> steps;
        std::string token;
    };
    const std::vector<Case> cases = {
        {"a new name said just before the join", "Player",
         [](RelayMultiplayer& network, ScriptedRelay&) {
             network.SetNickName("Ada");
             network.JoinRandomRoom();
         },
         ""},
        {"a new name while the hello with the account's token is still unanswered", "Player",
         [](RelayMultiplayer& network, ScriptedRelay& relay) {
             network.SetAuthValues("u-1", "token-1");
             network.Pump(); // says the new hello; the relay has not answered it yet
             ASSERT_TRUE(SaidHello(relay, 1));
             network.SetNickName("Ada");
             network.JoinRandomRoom();
         },
         "token-1"},
        {"a new name while the join waits for its answer", "Ada",
         [](RelayMultiplayer& network, ScriptedRelay& relay) {
             network.JoinRandomRoom();
             ASSERT_TRUE(
                 relay.WaitFor([](const auto& connections) { return ScriptedRelay::Said(connections[0], "join_random"); }));
             network.SetNickName("Bo");
             network.Pump(); // the new name waits for the room
         },
         ""},
    };
    const auto play = [](const Case& c) {
        ScriptedRelay relay;
        Reports reports;
        RelayMultiplayer network(net::RelayClientSettings{relay.url()});
        network.SetCallbacks(&reports);
        network.ConnectUsingSettings(c.first_nickname, "");
        ASSERT_TRUE(SaidHello(relay, 0));
        relay.Welcome(0);
        ASSERT_TRUE(PumpUntil(network, [&] { return reports.connected == 1; }));

        c.steps(network, relay);
        const auto joiner = relay.Joiner();
        ASSERT_TRUE(joiner.has_value());
        const auto asked = relay.At(*joiner);
        EXPECT_EQ(asked.nickname, "Ada") << "the join went with an old hello";
        EXPECT_EQ(asked.token, c.token);
        if (*joiner > 0) relay.Welcome(*joiner);
        relay.Join(*joiner);
        ASSERT_TRUE(PumpUntil(network, [&] { return network.InRoom(); })) << "the join was lost";
        EXPECT_EQ(network.PlayerList().at(0).NickName, "Ada");
        EXPECT_FALSE(relay.At(*joiner).closed);
        EXPECT_EQ(reports.lost, 0) << "a connection replaced by a new hello is no loss";
        EXPECT_EQ(reports.connected, 1) << "a new hello is no new connection for the game";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        play(c);
    }
}

} // namespace
} // namespace wickspin::app
