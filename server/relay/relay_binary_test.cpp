// The relay through the shipped wickspin-server binary: config file, ready file, SIGTERM.
#include <csignal>

#include <gtest/gtest.h>

#include "testsupport/process/server_process.h"
#include "testsupport/server/relay_test_harness.h"

namespace wickspin::relay {
namespace {

using namespace testing;
using net::RelayEventKind;

// Port 0 lets the system pick a free port, which the test reads back through relay_port(), so
// parallel runs do not collide.
constexpr const char* quick_config = R"(
[server]
relay_listen = "127.0.0.1:0"
log_level = "warn"
threads = 2
[relay]
heartbeat_timeout_ms = 2000
hello_timeout_ms = 2000
)";

// The spin's answer is awaited before the signal, which proves the room was live. Both players are
// then still connected, so exit code 0 shows that open connections do not block the shutdown.
TEST(RelayBinary, serves_players_and_stops_cleanly_on_sigterm) {
    testsupport::ServerProcess server({.config = quick_config, .role = "relay"});
    ASSERT_TRUE(server.WaitReady(patience));
    const std::string url = "ws://127.0.0.1:" + std::to_string(server.relay_port()) + "/relay";
    TestPlayer alice(url, "alice", "a");
    alice.connect_and_wait();
    alice.create_and_wait("room");
    TestPlayer bob(url, "bob", "b");
    bob.connect_and_wait();
    bob.join_random_and_wait();
    bob.client().request_spin();
    alice.expect(RelayEventKind::SpinResult);

    server.Signal(SIGTERM);
    EXPECT_EQ(server.WaitExit(patience), 0);
    alice.expect(RelayEventKind::Disconnected);
    bob.expect(RelayEventKind::Disconnected);
}

// There is no wait for readiness: the negative timeout must make the process end by itself with
// code 1.
TEST(RelayBinary, refuses_to_start_with_a_bad_relay_setting) {
    testsupport::ServerProcess server({.config = "[relay]\nheartbeat_timeout_ms = -5\n", .role = "relay"});
    EXPECT_EQ(server.WaitExit(patience), 1);
}

} // namespace
} // namespace wickspin::relay
