// The relay cluster as deploy/ ships it, under the faults an operator meets: Redis with its ACL
// (deploy/redis), nodes of the template unit (deploy/systemd) on the shared deploy/cluster.toml,
// and a slow link between one node and Redis (a delaying TCP proxy). Players are guests on the real
// client transport and the real game client, so no backend is needed.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testsupport/client/online_fixture.h"
#include "testsupport/net/tcp_proxy.h"
#include "testsupport/process/deployed_cluster.h"
#include "testsupport/server/relay_test_harness.h"

namespace wickspin::app::testing {
namespace {

using relay::testing::eventually;
using relay::testing::TestPlayer;
using testsupport::DeployedRedis;
using testsupport::DeployedRelayNode;
using testsupport::RelayUnitStart;
using Kind = net::RelayEventKind;
using namespace std::chrono_literals;

// What the node's own port says of the directory in /healthz ("" when it did not answer).
std::string RedisHealth(unsigned short port) {
    namespace http = boost::beast::http;
    try {
        boost::asio::io_context io;
        boost::asio::ip::tcp::socket socket(io);
        socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
        http::request<http::empty_body> request{http::verb::get, "/healthz", 11};
        request.set(http::field::host, "127.0.0.1");
        http::write(socket, request);
        boost::beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(socket, buffer, response);
        return nlohmann::json::parse(response.body()).value("redis", "");
    } catch (const std::exception&) {
        return "";
    }
}

class DeployedCluster : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists("/usr/bin/redis-server")) GTEST_SKIP() << "redis-server is not installed";
        redis_ = std::make_unique<DeployedRedis>();
    }
    // A node of the template unit on a port of its own, reaching Redis at `redis_address` (the
    // Redis itself when empty) with `password` (the right one when empty).
    DeployedRelayNode& StartNode(const std::string& redis_address = {}, const std::string& password = {},
                                 std::vector<std::string> options = {}, std::chrono::milliseconds heartbeat = {},
                                 const std::string& ticket_secret = {}) {
        nodes_.push_back(std::make_unique<DeployedRelayNode>(RelayUnitStart{
            .instance = testsupport::FreeUnitPort(),
            .redis_address = redis_address.empty() ? redis_->address() : redis_address,
            .redis_password = password.empty() ? redis_->password() : password,
            .presence_ttl_ms = 3000,
            .heartbeat_timeout_ms = static_cast<int>(heartbeat.count()),
            .ticket_secret = ticket_secret,
            .options = std::move(options),
        }));
        return *nodes_.back();
    }
    DeployedRelayNode& StartReadyNode(const std::string& redis_address = {}, std::chrono::milliseconds heartbeat = {}) {
        auto& node = StartNode(redis_address, {}, {}, heartbeat);
        EXPECT_TRUE(node.WaitReady()) << node.Log();
        return node;
    }
    std::string Presence(const DeployedRelayNode& node) { return "wickspin:node:" + node.url(); }
    std::string Room(const std::string& name) { return "wickspin:room:" + name; }

    std::unique_ptr<DeployedRedis> redis_;
    std::vector<std::unique_ptr<DeployedRelayNode>> nodes_;
};

TEST_F(DeployedCluster, nodes_reach_the_acl_redis_as_its_user_and_players_meet_across_them) {
    auto& first = StartReadyNode();
    auto& second = StartReadyNode();
    for (auto* node : {&first, &second}) {
        EXPECT_TRUE(eventually([&] { return RedisHealth(node->port()) == "up"; })) << RedisHealth(node->port());
    }
    TestPlayer host(first.url(), "Host", "");
    host.connect_and_wait();
    host.create_and_wait("Deployed");
    TestPlayer guest(second.url(), "Guest", "");
    guest.connect_and_wait();
    guest.client().join_room("Deployed");
    const auto joined = guest.expect(Kind::JoinedRoom);
    EXPECT_EQ(joined.room.players.size(), 2U);
    host.expect(Kind::PlayerEntered);
    EXPECT_EQ(redis_->Texts({"HGET", Room("Deployed"), "node"}), std::vector<std::string>{first.url()});
    const auto logs = first.Log() + second.Log();
    EXPECT_EQ(logs.find(redis_->password()), std::string::npos) << "the Redis password is never logged";
}

TEST_F(DeployedCluster, a_node_refused_by_redis_says_so_on_healthz_and_in_readable_lines) {
    auto& refused = StartNode({}, "not-the-password");
    ASSERT_TRUE(refused.WaitReady()) << refused.Log();
    EXPECT_TRUE(eventually([&] { return RedisHealth(refused.port()) == "refused"; })) << RedisHealth(refused.port());
    TestPlayer player(refused.url(), "Turned", "");
    player.connect_and_wait();
    player.client().create_room("Nowhere");
    EXPECT_EQ(player.expect(Kind::CreateRoomFailed).code, "cluster_unavailable");
    const auto log = refused.Log();
    EXPECT_NE(log.find("relay event=redis_refused during=auth error=\"WRONGPASS"), std::string::npos) << log;
    EXPECT_NE(log.find("error=\"NOAUTH Authentication required.\""), std::string::npos) << log;
    EXPECT_EQ(log.find("\"\""), std::string::npos) << "no value is quoted twice:\n" << log;
    EXPECT_EQ(log.find("not-the-password"), std::string::npos) << log;
}

TEST_F(DeployedCluster, each_unit_is_a_node_of_its_own_and_a_second_process_under_a_live_nodes_url_does_not_start) {
    auto& first = StartReadyNode();
    auto& second = StartReadyNode();
    ASSERT_NE(first.url(), second.url());
    ASSERT_TRUE(eventually([&] { return redis_->Exists(Presence(first)) && redis_->Exists(Presence(second)); }));
    TestPlayer host(first.url(), "Host", "");
    host.connect_and_wait();
    host.create_and_wait("Kept");

    auto& intruder = StartNode({}, {}, {"--public-url", first.url()});
    const auto status = intruder.WaitExit(30s);
    ASSERT_TRUE(status.has_value()) << "a second process under " << first.url() << " started:\n" << intruder.Log();
    EXPECT_NE(*status, 0);
    EXPECT_NE(intruder.Log().find("another live node announces itself as " + first.url()), std::string::npos) << intruder.Log();
    EXPECT_EQ(redis_->Texts({"HGET", Room("Kept"), "node"}), std::vector<std::string>{first.url()});
    TestPlayer guest(second.url(), "Guest", "");
    guest.connect_and_wait();
    guest.client().join_room("Kept");
    guest.expect(Kind::JoinedRoom);

    // The same unit started again after a crash is the same node, and starts clean at once.
    first.Kill();
    first.Restart();
    ASSERT_TRUE(first.WaitReady()) << first.Log();
    EXPECT_EQ(first.Log().find("identity_watch"), std::string::npos) << "a restart waits for nobody:\n" << first.Log();
    EXPECT_TRUE(eventually([&] { return !redis_->Exists(Room("Kept")); }));
}

std::vector<std::string> RandomGuest(const std::string& name, const std::string& relay_url) {
    return {"--name", name, "--mode", "random", "--relay", relay_url, "--speed", "3"};
}

// One node's link to Redis takes two seconds each way, longer than a relay heartbeat's time-out
// in this test: players of random matchmaking who cross that node, either way, still meet (the
// node goes on reading their pings and pongs while it waits on the directory), not the computer.
TEST_F(DeployedCluster, random_pairs_meet_across_a_node_whose_directory_is_seconds_away) {
    testsupport::TcpProxy slow_link("127.0.0.1:" + std::to_string(redis_->port()));
    slow_link.Delay(2s);
    auto& slow = StartReadyNode(slow_link.address(), 3s);
    auto& quick = StartReadyNode({}, 3s);
    struct Crossing {
        const char* what;
        DeployedRelayNode& host_node;
        DeployedRelayNode& guest_node;
    };
    for (const auto& [what, host_node, guest_node] :
         {Crossing{"the host on the slow node", slow, quick}, Crossing{"the guest on the slow node", quick, slow}}) {
        SCOPED_TRACE(what);
        ClientProcess host(RandomGuest("Hosting", host_node.url()));
        ASSERT_TRUE(Prints(host, "Waiting for opponent")) << host.Output();
        ClientProcess guest(RandomGuest("Joining", guest_node.url()));
        EXPECT_TRUE(Prints(guest, "OpponentName: Hosting")) << guest.Output();
        EXPECT_TRUE(Prints(host, "OpponentName: Joining")) << host.Output();
    }
}

// A node given another ticket secret than the others (an operator's slip) refuses the players
// they send it: the player is told its match could not be joined, goes back and looks again (the
// headless player as a person would) instead of waiting for ever; the node's log says why.
TEST_F(DeployedCluster, a_player_whose_redirect_is_refused_is_told_and_looks_again) {
    auto& odd = StartNode({}, {}, {}, {}, "another-secret-of-thirty-two-bytes-or-more");
    ASSERT_TRUE(odd.WaitReady()) << odd.Log();
    auto& usual = StartReadyNode();
    TestPlayer host(odd.url(), "Host", "");
    host.connect_and_wait();
    host.create_and_wait("OddOne");
    ClientProcess guest(RandomGuest("Sent", usual.url()));
    EXPECT_TRUE(Prints(guest, "Could not join your match. Please try again.")) << guest.Output();
    EXPECT_TRUE(Prints(guest, "Waiting for opponent")) << "it went back and looked again\n" << guest.Output();
    EXPECT_NE(guest.Output().find("log: the room found for this player could not be joined: "), std::string::npos)
        << guest.Output();
    EXPECT_EQ(guest.Output().find("room  could"), std::string::npos) << "no empty room name";
    EXPECT_NE(odd.Log().find("relay event=ticket_refused"), std::string::npos) << odd.Log();
}

} // namespace
} // namespace wickspin::app::testing
