// Connection limits of the server binary, over real sockets on loopback: the per-address limit of
// both listeners, each role's own budget, and the accept loops' back-off when the process runs out
// of descriptors.
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "testsupport/process/server_process.h"
#include "testsupport/server/relay_test_harness.h"

// An AddressSanitizer build: GCC says so with __SANITIZE_ADDRESS__, clang with __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define WICKSPIN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WICKSPIN_ADDRESS_SANITIZER 1
#endif
#endif

namespace wickspin::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
using relay::testing::eventually;
using namespace std::chrono_literals;

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// wickspin-server, both roles, in a scratch folder of its own; with a `descriptor_limit`,
// RLIMIT_NOFILE (soft and hard) is set to it before the binary starts.
class Server {
public:
    explicit Server(const std::string& settings, std::optional<rlim_t> descriptor_limit = std::nullopt)
        : process_({.config = "[server]\nthreads = 2\n" + settings.substr(0, settings.find("#api\n")) +
                              "\n[api]\nio_threads = 2\nworkers = 2\ndb_connections = 1\n" + api_settings_of(settings),
                    .descriptor_limit = descriptor_limit}) {}

    // Waits until both roles listen; false when the server ended first.
    bool wait_ready() {
        if (!process_.WaitReady(relay::testing::patience)) return false;
        relay_port_ = process_.relay_port();
        api_port_ = process_.api_port();
        return true;
    }
    unsigned short relay_port() const { return relay_port_; }
    unsigned short api_port() const { return api_port_; }
    std::string relay_url() const { return "ws://127.0.0.1:" + std::to_string(relay_port_) + "/relay"; }
    std::string log() const { return process_.Log(); }
    pid_t pid() const { return process_.pid(); }

private:
    // The test's settings: [server] keys, the [relay] table, then the [api] keys after a line "#api".
    static std::string api_settings_of(const std::string& settings) {
        const auto api = settings.find("#api\n");
        return api == std::string::npos ? "" : settings.substr(api + 5);
    }

    testsupport::ServerProcess process_;
    unsigned short relay_port_ = 0;
    unsigned short api_port_ = 0;
};

// One TCP connection from a chosen loopback address, speaking HTTP or a WebSocket upgrade.
class Caller {
public:
    Caller(const std::string& source, unsigned short port) : socket_(io_) {
        socket_.open(tcp::v4());
        socket_.bind(tcp::endpoint(asio::ip::make_address(source), 0));
        socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        // A bounded wait on every read, so a test fails rather than hangs.
        const timeval limit{15, 0};
        ::setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }

    // Sends `request` (keep-alive) and reads the answer; status 0 when none came.
    http::response<http::string_body> call(const std::string& target, bool upgrade = false) {
        http::request<http::empty_body> request{http::verb::get, target, 11};
        request.set(http::field::host, "127.0.0.1");
        if (upgrade) {
            request.set(http::field::connection, "Upgrade");
            request.set(http::field::upgrade, "websocket");
            request.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
            request.set(http::field::sec_websocket_version, "13");
        }
        http::response<http::string_body> response;
        boost::system::error_code error;
        http::write(socket_, request, error);
        if (!error) {
            http::response_parser<http::string_body> parser; // a 101 has no body to wait for
            http::read(socket_, buffer_, parser, error);
            if (!error) response = parser.release();
        }
        return response;
    }
    unsigned status(const std::string& target, bool upgrade = false) { return call(target, upgrade).result_int(); }

private:
    asio::io_context io_;
    tcp::socket socket_;
    beast::flat_buffer buffer_;
};

enum class Role { relay, api };

// The request that makes a connection one the role holds: a WebSocket upgrade, or a keep-alive GET.
bool is_upgrade(Role role) { return role == Role::relay; }
unsigned taken_status(Role role) { return role == Role::relay ? 101 : 200; }
unsigned short port_of(const Server& server, Role role) { return role == Role::relay ? server.relay_port() : server.api_port(); }

class PerAddressLimit : public ::testing::TestWithParam<Role> {};

TEST_P(PerAddressLimit, refuses_the_one_past_the_limit_with_a_503_while_another_address_gets_in) {
    // 127.0.0.1 is where the relay beside the api calls from, so the callers use other addresses.
    Server server("[relay]\nmax_connections_per_address = 3\nhello_timeout_ms = 60000\n#api\nmax_connections_per_address = 3\n");
    ASSERT_TRUE(server.wait_ready()) << server.log();
    const auto role = GetParam();
    const auto port = port_of(server, role);
    std::vector<std::unique_ptr<Caller>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<Caller>("127.0.0.3", port));
        ASSERT_EQ(held.back()->status("/healthz", is_upgrade(role)), taken_status(role));
    }

    Caller past("127.0.0.3", port);
    const auto refused = past.call("/healthz", is_upgrade(role));
    EXPECT_EQ(refused.result_int(), 503U);
    EXPECT_EQ(refused[http::field::retry_after], "5");
    EXPECT_NE(refused.body().find("address"), std::string::npos) << refused.body();

    Caller other("127.0.0.2", port);
    EXPECT_EQ(other.status("/healthz", is_upgrade(role)), taken_status(role));

    // A connection that ends gives its place back.
    held.pop_back();
    EXPECT_TRUE(eventually([&] { return Caller("127.0.0.3", port).status("/healthz", is_upgrade(role)) == taken_status(role); }));
    EXPECT_LE(count_of(server.log(), "event=connection_refused"), 2U) << "refusals are logged once per burst";
}

INSTANTIATE_TEST_SUITE_P(Roles, PerAddressLimit, ::testing::Values(Role::relay, Role::api),
                         [](const auto& role) { return role.param == Role::relay ? "relay" : "api"; });

TEST(RoleBudgets, the_api_answers_while_the_relay_is_full_and_the_relay_serves_while_the_api_is_full) {
    Server server("[relay]\nmax_connections = 20\nmax_connections_per_address = 0\nhello_timeout_ms = 60000\n"
                  "#api\nmax_connections = 20\nmax_connections_per_address = 0\n");
    ASSERT_TRUE(server.wait_ready()) << server.log();

    // Fill the relay: its 21st connection is refused, and the api still answers.
    std::vector<std::unique_ptr<Caller>> relay_flood;
    for (int i = 0; i < 20; ++i) {
        relay_flood.push_back(std::make_unique<Caller>("127.0.0." + std::to_string(2 + i % 8), server.relay_port()));
        ASSERT_EQ(relay_flood.back()->status("/", true), 101U);
    }
    EXPECT_EQ(Caller("127.0.0.2", server.relay_port()).status("/", true), 503U);
    EXPECT_EQ(Caller("127.0.0.2", server.api_port()).status("/healthz"), 200U);
    relay_flood.clear();

    // Fill the api: a player still plays on the relay.
    std::vector<std::unique_ptr<Caller>> api_flood;
    for (int i = 0; i < 20; ++i) {
        api_flood.push_back(std::make_unique<Caller>("127.0.0." + std::to_string(2 + i % 8), server.api_port()));
        ASSERT_EQ(api_flood.back()->status("/healthz"), 200U);
    }
    EXPECT_EQ(Caller("127.0.0.2", server.api_port()).status("/healthz"), 503U);
    relay::testing::TestPlayer alice(server.relay_url(), "alice", "a");
    relay::testing::TestPlayer bob(server.relay_url(), "bob", "b");
    alice.connect_and_wait();
    alice.create_and_wait("room");
    bob.connect_and_wait();
    bob.join_random_and_wait();
    bob.client().request_spin();
    alice.expect(net::RelayEventKind::SpinResult);
}

TEST(DescriptorLimit, both_accept_loops_back_off_at_emfile_log_a_few_lines_and_serve_again_once_descriptors_free) {
#if defined(WICKSPIN_ADDRESS_SANITIZER)
    // The sanitizer runtime needs descriptors of its own for its checks (it probes memory through a
    // pipe): out of them, it reports a sound vtable as invalid and stops the server.
    GTEST_SKIP() << "not meaningful with the sanitizer runtime in the server";
#endif
    // No reserve and a relay limit that cannot fit: the relay is lowered to what the limit holds, so
    // the descriptors the process itself has open run it into EMFILE before its budget.
    Server server("descriptor_reserve = 0\n[relay]\nmax_connections = 100000\nmax_connections_per_address = 0\n"
                  "hello_timeout_ms = 60000\n#api\nmax_connections = 8\nmax_connections_per_address = 0\n",
                  rlim_t{256});
    ASSERT_TRUE(server.wait_ready()) << server.log();
    EXPECT_NE(server.log().find("event=max_connections_lowered"), std::string::npos) << server.log();

    std::vector<std::unique_ptr<Caller>> flood;
    const auto relay_paused = [&] { return server.log().find("relay event=accept_paused") != std::string::npos; };
    for (int i = 0; i < 400 && !relay_paused(); ++i) flood.push_back(std::make_unique<Caller>("127.0.0.2", server.relay_port()));
    ASSERT_TRUE(eventually(relay_paused)) << server.log();
    // A caller of the api now waits in its backlog while the api's accept fails too.
    Caller waiting("127.0.0.2", server.api_port());
    EXPECT_TRUE(eventually([&] { return server.log().find("http event=accept_paused") != std::string::npos; })) << server.log();
    // Out of descriptors for a while: a loop that retried without back-off, or logged each try,
    // would write hundreds of lines in this time (25 ms doubling to 1 s waits: about a dozen tries).
    std::this_thread::sleep_for(2s);
    flood.clear();

    EXPECT_EQ(waiting.status("/healthz"), 200U);
    relay::testing::TestPlayer alice(server.relay_url(), "alice", "a");
    alice.connect_and_wait();
    alice.create_and_wait("after");
    const auto log = server.log();
    // Per role: one accept_paused and one accept_resumed (a second run within 10 s adds none).
    EXPECT_LE(count_of(log, "event=accept_"), 6U) << log;
}

} // namespace
} // namespace wickspin::server
