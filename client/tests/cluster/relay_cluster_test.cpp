// The whole cluster on loopback: one Redis (WICKSPIN_TEST_REDIS_URL) and one PostgreSQL
// (WICKSPIN_TEST_PG_URL), both started by scripts/test-services.sh and skipped without them; two api
// nodes on a fresh schema behind nginx; three relay nodes sharing the Redis, whose session checks
// and match stakes go through nginx to either api node; and players on the real client transport
// and the real game client: rooms found across nodes, seats taken atomically, stakes on the shared
// database, a relay node or an api node that dies.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "testsupport/client/online_fixture.h"
#include "testsupport/net/tcp_proxy.h"
#include "testsupport/process/nginx_process.h"
#include "testsupport/server/api_test_support.h"
#include "testsupport/server/relay_test_harness.h"

namespace wickspin::app::testing {
namespace {

using relay::testing::code_of;
using relay::testing::eventually;
using relay::testing::op_of;
using relay::testing::RawSocket;
using relay::testing::TestPlayer;
using Kind = net::RelayEventKind;
using namespace std::chrono_literals;

constexpr const char* kSecret = "cluster-test-secret-of-thirty-two-bytes";

// A blocking Redis client for the test's own look at the directory.
class RedisProbe {
public:
    explicit RedisProbe(const std::string& url) {
        const std::string unix_scheme = "unix://";
        context_ = url.starts_with(unix_scheme) ? redisConnectUnix(url.substr(unix_scheme.size()).c_str())
                                                : redisConnect("127.0.0.1", 6379);
        if (context_ == nullptr || context_->err != 0) throw std::runtime_error("cannot reach the test Redis at " + url);
    }
    ~RedisProbe() { redisFree(context_); }
    RedisProbe(const RedisProbe&) = delete;
    RedisProbe& operator=(const RedisProbe&) = delete;

    long long integer(const std::vector<std::string>& command) {
        auto* reply = run(command);
        const long long value = reply && reply->type == REDIS_REPLY_INTEGER ? reply->integer : -1;
        freeReplyObject(reply);
        return value;
    }
    std::vector<std::string> texts(const std::vector<std::string>& command) {
        auto* reply = run(command);
        std::vector<std::string> values;
        if (reply && reply->type == REDIS_REPLY_ARRAY) {
            for (std::size_t i = 0; i < reply->elements; ++i) values.emplace_back(reply->element[i]->str, reply->element[i]->len);
        }
        freeReplyObject(reply);
        return values;
    }
    bool exists(const std::string& key) { return integer({"EXISTS", key}) == 1; }
    void remove_prefix(const std::string& prefix) {
        for (const auto& key : texts({"KEYS", prefix + "*"})) integer({"DEL", key});
    }

private:
    redisReply* run(const std::vector<std::string>& command) {
        std::vector<const char*> argv;
        std::vector<std::size_t> lengths;
        for (const auto& word : command) {
            argv.push_back(word.data());
            lengths.push_back(word.size());
        }
        return static_cast<redisReply*>(redisCommandArgv(context_, static_cast<int>(argv.size()), argv.data(), lengths.data()));
    }
    redisContext* context_ = nullptr;
};

unsigned short FreePort() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

class RelayCluster : public ::testing::Test {
protected:
    void SetUp() override {
        const char* url = std::getenv("WICKSPIN_TEST_REDIS_URL");
        if (url == nullptr || *url == '\0')
            GTEST_SKIP() << "WICKSPIN_TEST_REDIS_URL is unset (scripts/test-services.sh starts Redis)";
        const auto database_server = api::testing::test_postgres_url();
        if (!database_server) GTEST_SKIP() << api::testing::no_postgres_message;
        static int counter = 0;
        redis_url_ = url;
        prefix_ = "wickspin-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ":";
        probe_ = std::make_unique<RedisProbe>(redis_url_);
        schema_ = std::make_unique<api::testing::ScratchSchema>(*database_server);
        for (const char* name : {"api-a", "api-b"}) {
            apis_.push_back(ClusterApiNode(schema_->url(), name));
        }
        nginx_ = std::make_unique<testsupport::NginxProcess>(std::vector<std::string>{apis_[0]->address(), apis_[1]->address()});
    }
    void TearDown() override {
        nodes_.clear();
        nginx_.reset();
        apis_.clear();
        schema_.reset();
        if (probe_) probe_->remove_prefix(prefix_);
    }

    // Three nodes whose presence lasts `presence_ttl_ms`: a few seconds, so that a node starved of
    // the processor on a loaded machine is not taken for dead.
    void StartNodes(int presence_ttl_ms = 3000) {
        for (int i = 0; i < 3; ++i) {
            const auto port = FreePort();
            urls_.push_back("ws://127.0.0.1:" + std::to_string(port) + "/relay");
            ports_.push_back(port);
            const std::string config = "[cluster]\nredis_url = \"" + redis_url_ + "\"\npublic_url = \"" + urls_.back() +
                                       "\"\npresence_ttl_ms = " + std::to_string(presence_ttl_ms) + "\nkey_prefix = \"" +
                                       prefix_ + "\"\n";
            nodes_.push_back(
                std::make_unique<RelayProcess>(nginx_->address(), "127.0.0.1:" + std::to_string(port), config,
                                               std::vector<std::string>{std::string("WICKSPIN_CLUSTER_SECRET=") + kSecret}));
        }
    }
    std::string Room(const std::string& name) const { return prefix_ + "room:" + name; }
    bool Present(int node) { return probe_->exists(prefix_ + "node:" + urls_[node]); }
    // The backend as players reach it: through nginx.
    std::string ApiUrl() const { return "http://" + nginx_->address() + "/api/"; }

    // The coins in the wallet of a player signed up by SignedUp, as api node `node` reads them
    // from the shared database.
    long long Wallet(int node, const std::string& name) const {
        const auto answer = api::testing::post_form(apis_[node]->port(), "/api/login_api.php",
                                                    {{"email", name + "@x.io"}, {"password", "pw-of-x-" + name}});
        const auto body = answer.json();
        if (body["status"] != "1") throw std::runtime_error(name + " cannot sign in: " + answer.body);
        return body["data"]["wallet_coins"].get<long long>();
    }

    std::string redis_url_;
    std::string prefix_;
    std::unique_ptr<RedisProbe> probe_;
    std::unique_ptr<api::testing::ScratchSchema> schema_;
    std::vector<std::unique_ptr<ApiProcess>> apis_;
    std::unique_ptr<testsupport::NginxProcess> nginx_;
    std::vector<std::unique_ptr<RelayProcess>> nodes_;
    std::vector<std::string> urls_;
    std::vector<unsigned short> ports_;
};

std::vector<std::string> Headless(const std::string& name, const std::string& relay_url) {
    return {"--name", name, "--mode", "random", "--relay", relay_url, "--speed", "3"};
}

// A player who signs up with the backend first: every node it meets checks its session there.
std::vector<std::string> SignedUp(const std::string& name, const std::string& relay_url, const std::string& api_url) {
    return {"--sign-up", name,     "--email", name + "@x.io", "--password", "pw-of-x-" + name, "--api",
            api_url,     "--mode", "random",  "--relay",      relay_url,    "--speed",         "3"};
}

// Each of a finished pair saw the other by name, and they saw opposite verdicts.
void ExpectOppositeVerdicts(ClientProcess& host, const std::string& host_name, ClientProcess& guest,
                            const std::string& guest_name) {
    const auto host_saw = host.Output();
    const auto guest_saw = guest.Output();
    EXPECT_NE(host_saw.find("OpponentName: " + guest_name), std::string::npos) << host_saw;
    EXPECT_NE(guest_saw.find("OpponentName: " + host_name), std::string::npos) << guest_saw;
    const bool host_won = host_saw.find("verdict: win") != std::string::npos;
    EXPECT_NE(host_saw.find(host_won ? "verdict: win" : "verdict: loss"), std::string::npos) << host_saw;
    EXPECT_NE(guest_saw.find(host_won ? "verdict: loss" : "verdict: win"), std::string::npos) << guest_saw;
}

// What a signed-up wallet holds after one match: the starting coins less the one stake.
constexpr long long kWalletAfterOneStake = 900;

TEST_F(RelayCluster, headless_players_on_different_nodes_guests_or_signed_in_meet_and_play_to_opposite_verdicts) {
    StartNodes();
    struct Pair {
        int host_node, guest_node;
        bool signed_in; // else guests
    };
    struct Match {
        std::string host_name, guest_name;
        bool signed_in;
        std::unique_ptr<ClientProcess> host, guest;
    };
    std::vector<Match> matches;
    for (const auto& [host_node, guest_node, signed_in] : {Pair{0, 1, false}, Pair{2, 0, true}, Pair{1, 2, true}}) {
        const auto index = std::to_string(matches.size() + 1);
        const auto player = [&, signed_in = signed_in](const std::string& name, int node) {
            return signed_in ? SignedUp(name, urls_[node], ApiUrl()) : Headless(name, urls_[node]);
        };
        Match match{"Host" + index, "Guest" + index, signed_in, nullptr, nullptr};
        match.host = std::make_unique<ClientProcess>(player(match.host_name, host_node));
        ASSERT_TRUE(Prints(*match.host, "Waiting for opponent")) << match.host->Output();
        match.guest = std::make_unique<ClientProcess>(player(match.guest_name, guest_node));
        // The guest took the host's second seat before the next host looks for a room.
        ASSERT_TRUE(Prints(*match.host, "Player Connected")) << match.host->Output();
        matches.push_back(std::move(match));
    }
    for (auto& match : matches) {
        ASSERT_EQ(match.host->Wait(180s), 0) << match.host->Output();
        ASSERT_EQ(match.guest->Wait(180s), 0) << match.guest->Output();
        ExpectOppositeVerdicts(*match.host, match.host_name, *match.guest, match.guest_name);
        if (!match.signed_in) continue;
        // One stake each, on the one database both api nodes read.
        for (int api = 0; api < 2; ++api) {
            for (const auto& name : {match.host_name, match.guest_name}) {
                EXPECT_EQ(Wallet(api, name), kWalletAfterOneStake) << name << " as api node " << api << " reads it";
            }
        }
    }
}

TEST_F(RelayCluster, a_hundred_random_joins_spread_over_the_nodes_fill_rooms_of_exactly_two) {
    StartNodes();
    constexpr int rooms = 50;
    constexpr int joiners = 100;
    std::vector<std::unique_ptr<TestPlayer>> hosts;
    for (int i = 0; i < rooms; ++i) {
        hosts.push_back(std::make_unique<TestPlayer>(urls_[i % 3], "host" + std::to_string(i), ""));
        hosts.back()->connect_and_wait();
        hosts.back()->create_and_wait("Cluster-" + std::to_string(i));
    }
    std::vector<std::unique_ptr<TestPlayer>> players;
    for (int i = 0; i < joiners; ++i) {
        players.push_back(std::make_unique<TestPlayer>(urls_[i % 3], "joiner" + std::to_string(i), ""));
        players.back()->client().connect(players.back()->nickname(), "");
    }
    for (auto& player : players) player->client().join_random_room();
    const auto answered = [](TestPlayer& player) {
        return !player.all_of(Kind::JoinedRoom).empty() || !player.all_of(Kind::JoinRandomFailed).empty();
    };
    ASSERT_TRUE(eventually(
        [&] {
            return std::all_of(players.begin(), players.end(), [&](auto& player) {
                player->pump();
                return answered(*player);
            });
        },
        60s));
    std::map<std::string, int> joiners_per_room;
    for (auto& player : players) {
        for (const auto& failed : player->all_of(Kind::JoinRandomFailed)) EXPECT_EQ(failed.code, "no_room") << failed.message;
        for (const auto& joined : player->all_of(Kind::JoinedRoom)) {
            ++joiners_per_room[joined.room.name];
            EXPECT_EQ(joined.room.players.size(), 2U) << joined.room.name;
        }
    }
    EXPECT_EQ(joiners_per_room.size(), static_cast<std::size_t>(rooms)) << "every room got a joiner";
    for (const auto& [name, count] : joiners_per_room) EXPECT_EQ(count, 1) << name << " took one joiner, not more";
    // Every host sees its one guest enter, and no second.
    ASSERT_TRUE(eventually([&] {
        return std::all_of(hosts.begin(), hosts.end(), [](auto& host) {
            host->pump();
            return !host->all_of(Kind::PlayerEntered).empty();
        });
    }));
    for (auto& host : hosts) EXPECT_EQ(host->all_of(Kind::PlayerEntered).size(), 1U) << host->nickname();
}

// Forty players spread over the three nodes look for a random match at the same moment, each ready
// to make its own room: the directory's one step (a free seat anywhere, or a new room here) pairs
// them all, twenty rooms of two, whichever node each asked.
TEST_F(RelayCluster, players_on_every_node_who_join_or_create_at_the_same_moment_meet_in_pairs) {
    StartNodes();
    std::vector<std::unique_ptr<TestPlayer>> players;
    for (int i = 0; i < 40; ++i) {
        players.push_back(std::make_unique<TestPlayer>(urls_[i % 3], "seeker" + std::to_string(i), ""));
        players.back()->connect_and_wait();
    }
    for (std::size_t i = 0; i < players.size(); ++i) {
        players[i]->client().join_random_or_create("RoomforRandomOption" + std::to_string(i));
    }
    std::map<std::string, int> made;
    std::map<std::string, int> joined;
    for (auto& player : players) {
        const auto placed = player->expect(Kind::JoinedRoom, {}, 60s);
        ++(placed.created ? made : joined)[placed.room.name];
    }
    EXPECT_EQ(made.size(), 20U);
    EXPECT_EQ(joined.size(), 20U);
    for (const auto& [room, count] : made) EXPECT_EQ(joined[room], 1) << room << " got its one joiner";
}

// A player whose line to the room's node drops takes its place back there, through the cluster's
// directory as every join on a node of a cluster goes, and hears the ball it missed; the opponent
// came from another node by a redirect.
TEST_F(RelayCluster, a_dropped_player_takes_its_place_back_on_the_rooms_node) {
    StartNodes();
    testsupport::TcpProxy proxy("127.0.0.1:" + std::to_string(ports_[0]));
    TestPlayer host("ws://" + proxy.address() + "/relay", "Host", "");
    host.connect_and_wait();
    host.create_and_wait("ClusterMatch");
    TestPlayer guest(urls_[1], "Guest", "");
    guest.connect_and_wait();
    guest.client().join_room("ClusterMatch");
    guest.expect(Kind::JoinedRoom);
    guest.client().rpc(std::string(protocol::match_start_method), net::RpcTarget::AllBuffered);
    host.expect(Kind::RpcReceived);
    proxy.Reset();
    host.expect(Kind::Disconnected);
    EXPECT_TRUE(guest.expect(Kind::PlayerLeft).inactive);
    guest.client().request_spin();
    const auto missed = guest.expect(Kind::SpinResult);
    ASSERT_TRUE(host.client().reconnect_and_rejoin());
    EXPECT_TRUE(host.expect(Kind::JoinedRoom).rejoined);
    EXPECT_EQ(host.expect(Kind::SpinResult).sector, missed.sector);
    guest.expect(Kind::PlayerEntered);
    EXPECT_EQ(probe_->texts({"HMGET", Room("ClusterMatch"), "players"}), (std::vector<std::string>{"2"}))
        << "the place was kept, not counted again";
}

TEST_F(RelayCluster, a_node_killed_mid_match_tells_its_players_and_the_other_nodes_play_on) {
    StartNodes();
    // A headless match on node 0 (its guest came in through node 1), and one on node 1 on the transport.
    ClientProcess host(Headless("Doomed", urls_[0]));
    ASSERT_TRUE(Prints(host, "Waiting for opponent")) << host.Output();
    ClientProcess guest(Headless("Unlucky", urls_[1]));
    ASSERT_TRUE(Prints(host, "OpponentName: Unlucky")) << host.Output();
    ASSERT_TRUE(Prints(guest, "OpponentName: Doomed")) << guest.Output();

    TestPlayer stays1(urls_[1], "Stays1", "");
    TestPlayer stays2(urls_[2], "Stays2", "");
    stays1.connect_and_wait();
    stays2.connect_and_wait();
    stays1.create_and_wait("Survivor");
    stays2.client().join_room("Survivor");
    stays2.expect(Kind::JoinedRoom);
    stays1.client().rpc("LoadGameScene", net::RpcTarget::AllBuffered);
    stays2.expect(Kind::RpcReceived, [](const net::RelayEvent& e) { return e.method == "LoadGameScene"; });
    const auto room_on_node_0 = probe_->texts({"SMEMBERS", prefix_ + "node_rooms:" + urls_[0]});
    ASSERT_EQ(room_on_node_0.size(), 1U);

    nodes_[0]->Kill();
    EXPECT_TRUE(Prints(host, "Connection lost")) << host.Output();
    EXPECT_TRUE(Prints(guest, "Connection lost")) << guest.Output();

    stays1.client().request_spin();
    for (auto* player : {&stays1, &stays2}) player->expect(Kind::SpinResult);
    // The dead node's presence expires and the others' sweeps forget it and its room.
    EXPECT_TRUE(eventually([&] {
        return !Present(0) && !probe_->exists(Room(room_on_node_0[0])) &&
               probe_->integer({"SISMEMBER", prefix_ + "nodes", urls_[0]}) == 0;
    }));
    EXPECT_TRUE(probe_->exists(Room("Survivor")));
    EXPECT_TRUE(Present(1) && Present(2));

    // A player of the dead node tries again on another node and finds a room there.
    TestPlayer again(urls_[2], "Again", "");
    again.connect_and_wait();
    again.create_and_wait(room_on_node_0[0]);
}

// An api node killed with SIGKILL once two signed-in players on different relay nodes have met:
// nginx sends the relays' session checks and stakes, and the players' own calls, to the other node,
// so the match plays to its end and each stake is taken once.
TEST_F(RelayCluster, an_api_node_killed_mid_match_stops_neither_the_match_nor_the_stakes) {
    StartNodes();
    ClientProcess host(SignedUp("Steady", urls_[0], ApiUrl()));
    ASSERT_TRUE(Prints(host, "Waiting for opponent")) << host.Output();
    ClientProcess guest(SignedUp("Sturdy", urls_[1], ApiUrl()));
    ASSERT_TRUE(Prints(host, "Player Connected")) << host.Output();
    apis_[0]->Kill();

    ASSERT_EQ(host.Wait(180s), 0) << host.Output();
    ASSERT_EQ(guest.Wait(180s), 0) << guest.Output();
    ExpectOppositeVerdicts(host, "Steady", guest, "Sturdy");
    for (const auto& name : {"Steady", "Sturdy"}) EXPECT_EQ(Wallet(1, name), kWalletAfterOneStake) << name;

    // A pair that comes after the kill is checked and staked by the node left.
    ClientProcess later_host(SignedUp("Later", urls_[2], ApiUrl()));
    ASSERT_TRUE(Prints(later_host, "Waiting for opponent")) << later_host.Output();
    ClientProcess later_guest(SignedUp("Latest", urls_[0], ApiUrl()));
    ASSERT_EQ(later_host.Wait(180s), 0) << later_host.Output();
    ASSERT_EQ(later_guest.Wait(180s), 0) << later_guest.Output();
    ExpectOppositeVerdicts(later_host, "Later", later_guest, "Latest");
    for (const auto& name : {"Later", "Latest"}) EXPECT_EQ(Wallet(1, name), kWalletAfterOneStake) << name;
}

TEST_F(RelayCluster, a_node_restarted_before_its_presence_expired_starts_clean) {
    StartNodes(60'000); // longer than the test: only the restart can drop the room
    TestPlayer player(urls_[0], "Early", "");
    player.connect_and_wait();
    player.create_and_wait("Stale");
    ASSERT_TRUE(eventually([&] { return probe_->exists(Room("Stale")); }));
    nodes_[0]->Kill();
    nodes_[0]->Restart();
    EXPECT_TRUE(eventually([&] { return !probe_->exists(Room("Stale")); }));
    EXPECT_TRUE(Present(0));
    TestPlayer later(urls_[1], "Later", "");
    later.connect_and_wait();
    later.create_and_wait("Stale");
}

// What a sweep of another node leaves of a node's rooms: none of them is in the directory. With
// `with_presence`, the node's presence goes too, as when it was unreachable past the time-to-live.
constexpr const char* kDropRooms = R"lua(
local P, node = ARGV[1], ARGV[2]
for _, name in ipairs(redis.call('SMEMBERS', P .. 'node_rooms:' .. node)) do
  local app = redis.call('HGET', P .. 'room:' .. name, 'app')
  if app then redis.call('ZREM', P .. 'joinable:' .. app, name) end
  redis.call('DEL', P .. 'room:' .. name, P .. 'seats:' .. name)
end
redis.call('DEL', P .. 'node_rooms:' .. node)
if ARGV[3] == '1' then
  redis.call('DEL', P .. 'node:' .. node)
  redis.call('SREM', P .. 'nodes', node)
end
return 0
)lua";
// What a Redis that restarted empty shows of one cluster: nothing. In one step, so that no node
// announces itself halfway.
constexpr const char* kWipe = R"lua(
for _, key in ipairs(redis.call('KEYS', ARGV[1] .. '*')) do redis.call('DEL', key) end
return 0
)lua";

TEST_F(RelayCluster, a_node_whose_rooms_the_directory_lost_puts_them_back_as_they_are_now_but_no_name_taken_meanwhile) {
    StartNodes();
    const auto drop_rooms = [&](bool with_presence) {
        ASSERT_EQ(probe_->integer({"EVAL", kDropRooms, "0", prefix_, urls_[0], with_presence ? "1" : "0"}), 0);
    };
    struct Loss {
        const char* what;
        bool everything; // else a sweep's doing
        bool name_taken; // node 1 makes a room named as one of node 0's while they are out of the directory
    };
    const std::vector<Loss> losses{
        {"a sweep dropped the node and its rooms", false, false},
        {"a sweep dropped them and another node took a name meanwhile", false, true},
        {"Redis restarted empty", true, false},
    };
    for (std::size_t i = 0; i < losses.size(); ++i) {
        const auto& loss = losses[i];
        SCOPED_TRACE(loss.what);
        const auto tag = std::to_string(i);
        const auto player = [&](int node, const std::string& name) {
            auto made = std::make_unique<TestPlayer>(urls_[node], name + tag, "");
            made->connect_and_wait();
            return made;
        };
        // On node 0: a tournament stage's room waiting for its opponent, one whose guest (sent from
        // node 1) will leave, one its host will close.
        auto waiting = player(0, "Waiting");
        waiting->client().create_room("Stage" + tag, net::RoomOptions{.visible = false});
        waiting->expect(Kind::JoinedRoom);
        auto left_host = player(0, "LeftHost");
        left_host->create_and_wait("Left" + tag);
        auto guest = player(1, "Guest");
        guest->client().join_room("Left" + tag);
        guest->expect(Kind::JoinedRoom);
        auto shut_host = player(0, "ShutHost");
        shut_host->create_and_wait("Shut" + tag);

        // The rooms leave the directory while node 0 still announces itself, so that what changes
        // now reaches no entry; then a room is made there, and another node may take a name.
        drop_rooms(false);
        guest->client().leave_room(false);
        left_host->expect(Kind::PlayerLeft);
        shut_host->client().set_room_open(false);
        shut_host->expect(Kind::RoomChanged);
        auto late = player(0, "Late");
        late->create_and_wait("Late" + tag);
        std::unique_ptr<TestPlayer> rival;
        if (loss.name_taken) {
            rival = player(1, "Rival");
            rival->client().create_room("Stage" + tag, net::RoomOptions{.visible = false});
            rival->expect(Kind::JoinedRoom);
        }
        if (loss.everything) {
            probe_->texts({"SCRIPT", "FLUSH"});
            ASSERT_EQ(probe_->integer({"EVAL", kWipe, "0", prefix_}), 0);
        } else {
            drop_rooms(true);
        }

        // Node 0 finds its presence lapsed and puts its rooms back, oldest first, each as it is now.
        struct Entry {
            std::string room;
            int node;
            std::string players, open, lobby;
        };
        std::vector<Entry> entries{
            {"Left", 0, "1", "1", "random"}, {"Shut", 0, "1", "0", "random"}, {"Late", 0, "1", "1", "random"}};
        entries.insert(entries.begin(), Entry{"Stage", loss.name_taken ? 1 : 0, "1", "1", "stage"});
        const auto fields = [&](const Entry& entry) {
            return probe_->texts({"HMGET", Room(entry.room + tag), "node", "players", "open", "lobby"});
        };
        ASSERT_TRUE(eventually([&] { return fields(entries.back()) == std::vector<std::string>{urls_[0], "1", "1", "random"}; }));
        for (const auto& entry : entries) {
            EXPECT_EQ(fields(entry), (std::vector<std::string>{urls_[entry.node], entry.players, entry.open, entry.lobby}))
                << entry.room;
        }

        // A tournament opponent on node 2 asks for the stage's room by name and meets whoever holds it.
        auto& host = loss.name_taken ? *rival : *waiting;
        auto opponent = player(2, "Opponent");
        opponent->client().join_room("Stage" + tag);
        const auto joined = opponent->expect(Kind::JoinedRoom);
        ASSERT_EQ(joined.room.players.size(), 2U);
        EXPECT_EQ(joined.room.players[0].nickname, host.nickname());
        host.expect(Kind::PlayerEntered);
        // The room whose name was taken plays on where it is, out of the directory.
        waiting->client().request_spin();
        waiting->expect(Kind::SpinResult);
    }
}

// Reads frames until one of `op` comes; the frame, or empty when none came.
std::string FrameOf(RawSocket& socket, const std::string& op) {
    for (int i = 0; i < 10; ++i) {
        const auto frame = socket.read_text();
        if (!frame) return {};
        if (op_of(*frame) == op) return *frame;
    }
    return {};
}

TEST_F(RelayCluster, a_ticket_serves_only_its_room_its_player_and_its_seat_once) {
    StartNodes();
    TestPlayer home_host(urls_[0], "HomeHost", "");
    home_host.connect_and_wait();
    home_host.client().create_room("Home", net::RoomOptions{.visible = false});
    home_host.expect(Kind::JoinedRoom);
    TestPlayer other_host(urls_[0], "OtherHost", "");
    other_host.connect_and_wait();
    other_host.client().create_room("Other", net::RoomOptions{.visible = false});
    other_host.expect(Kind::JoinedRoom);
    TestPlayer lobby_host(urls_[0], "LobbyHost", "");
    lobby_host.connect_and_wait();
    lobby_host.create_and_wait("Lobby");

    // Node 1 sends a player who asks for Home, and one who asks for any room, to node 0.
    RawSocket asks_by_name(ports_[1]);
    asks_by_name.say_hello("Raw", "");
    asks_by_name.send_text(protocol::request::join_room("Home"));
    const auto by_name = nlohmann::json::parse(FrameOf(asks_by_name, "redirect"));
    EXPECT_EQ(by_name["url"], urls_[0]);
    EXPECT_EQ(by_name["room"], "Home");
    RawSocket asks_any(ports_[1]);
    asks_any.say_hello("Raw", "");
    asks_any.send_text(protocol::request::join_random());
    const auto random = nlohmann::json::parse(FrameOf(asks_any, "redirect"));
    ASSERT_EQ(random["room"], "Lobby");

    std::string forged = by_name["ticket"];
    forged[forged.size() / 3] = forged[forged.size() / 3] == 'A' ? 'B' : 'A';
    struct Case {
        const char* what;
        std::string nickname, room, ticket, answer, code;
    };
    const std::vector<Case> cases{
        {"for another room", "Raw", "Other", by_name["ticket"], "join_failed", "bad_ticket"},
        {"for another player", "Impostor", "Home", by_name["ticket"], "join_failed", "bad_ticket"},
        {"forged", "Raw", "Home", forged, "join_failed", "bad_ticket"},
        {"not a ticket", "Raw", "Home", "garbage", "join_failed", "bad_ticket"},
        {"sound", "Raw", "Home", by_name["ticket"], "joined", ""},
        {"a seat of random matchmaking", "Raw", "Lobby", random["ticket"], "joined", ""},
        {"that seat again", "Raw", "Lobby", random["ticket"], "join_failed", "no_room"},
    };
    for (const auto& c : cases) {
        RawSocket arrives(ports_[0]);
        arrives.say_hello(c.nickname, "");
        arrives.send_text(protocol::request::join_room(c.room, c.ticket));
        const auto frame = arrives.read_text();
        ASSERT_TRUE(frame.has_value()) << c.what;
        EXPECT_EQ(op_of(*frame), c.answer) << c.what << ": " << *frame;
        if (!c.code.empty()) {
            EXPECT_EQ(code_of(*frame), c.code) << c.what;
        }
        if (op_of(*frame) == "joined") {
            // The one who got in leaves for the next case.
            arrives.send_text(protocol::request::leave_room(false));
            EXPECT_FALSE(FrameOf(arrives, "left_room").empty()) << c.what;
        }
    }
}

} // namespace
} // namespace wickspin::app::testing
