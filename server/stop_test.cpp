// The whole server's stop, both roles and the console in one process: while the relay lets its
// last match run, the operator console still answers, and a SIGHUP (a log rotation) ends nothing.
#include <csignal>
#include <filesystem>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/process/server_process.h"
#include "testsupport/server/api_test_support.h"
#include "testsupport/server/relay_test_harness.h"

namespace wickspin::server {
namespace {

using net::RelayEventKind;
using relay::testing::patience;
using relay::testing::TestPlayer;

TEST(ServerStop, the_console_answers_and_a_sighup_ends_nothing_while_the_relay_drains) {
    api::testing::ScratchDir folder;
    const auto console_ready = folder.path() / "console.ready";
    testsupport::ServerProcess server(
        {.config = "[server]\nlog_level = \"info\"\n[api]\nargon2_opslimit = 1\nargon2_memlimit_kib = 64\n"
                   "[relay]\nstop_grace_ms = 600000\n[console]\nenabled = true\nlisten = \"127.0.0.1:0\"\nport_file = \"" +
                   console_ready.string() + "\"\n",
         .folder = folder.path()});
    const auto url = "ws://127.0.0.1:" + std::to_string(server.relay_port()) + "/relay";
    const auto api_port = server.api_port();
    // The console starts last, once the relay listens.
    ASSERT_TRUE(relay::testing::eventually([&] { return std::filesystem::exists(console_ready); }));
    const auto console_port = testsupport::ServerProcess::PortOf(testsupport::ReadWholeFile(console_ready));
    ASSERT_NE(console_port, 0);

    // A signed-in match under way: the drain waits for it for ten minutes.
    std::vector<std::unique_ptr<TestPlayer>> pair;
    for (const auto* name : {"alice", "bob"}) {
        const auto account =
            api::testing::sign_up_and_in(api_port, name, std::string(name) + "@x.io", "password-of-" + std::string(name));
        pair.push_back(std::make_unique<TestPlayer>(url, name, ""));
        pair.back()->use_token(account.token);
        pair.back()->connect_and_wait();
    }
    pair[0]->client().create_room("room", net::RoomOptions{true, true, 2});
    pair[0]->expect(RelayEventKind::JoinedRoom);
    pair[1]->client().join_room("room");
    pair[1]->expect(RelayEventKind::JoinedRoom);
    pair[1]->client().rpc("LoadGameScene", net::RpcTarget::AllBuffered);
    pair[0]->expect(RelayEventKind::StakeTaken);
    TestPlayer waiting(url, "carol", "");
    waiting.connect_and_wait();

    server.Signal(SIGTERM);
    EXPECT_EQ(waiting.expect(RelayEventKind::Closing).code, "server_stopping");
    // Before, the console stopped first: an operator lost it for the whole drain.
    EXPECT_EQ(api::testing::http_get(console_port, "/login").status, 200u);
    server.Signal(SIGHUP);
    pair[1]->client().request_spin();
    pair[0]->expect(RelayEventKind::SpinResult);
    EXPECT_TRUE(server.Running());
    EXPECT_EQ(api::testing::http_get(console_port, "/login").status, 200u);

    server.Signal(SIGTERM);
    EXPECT_EQ(server.WaitExit(patience), 0);
    EXPECT_NE(server.Log().find("event=stop_now"), std::string::npos) << server.Log();
}

} // namespace
} // namespace wickspin::server
