// The relay through the shipped wickspin-server binary: config file, ready file, SIGTERM.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "server/relay/relay_test_harness.h"

extern char** environ;

namespace wickspin::relay {
namespace {

using namespace testing;
using net::RelayEventKind;

// A wickspin-server process in a scratch folder of its own.
class ServerProcess {
public:
    explicit ServerProcess(const std::string& config_text)
        : folder_(std::filesystem::temp_directory_path() / ("wickspin-relay-" + std::to_string(::getpid()) + "-" +
                                                            std::to_string(counter_++))) {
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ / "server.toml") << config_text;
        const std::string binary = WICKSPIN_SERVER_BINARY;
        std::vector<std::string> args{binary, "--config", (folder_ / "server.toml").string(), "--ready-file",
                                      (folder_ / "ready").string(), "relay"};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, binary.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    ~ServerProcess() {
        if (pid_ > 0 && !exit_code_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // The bound port, once the ready file appears.
    std::optional<unsigned short> wait_ready() {
        const auto ready = folder_ / "ready";
        if (!eventually([&] { return std::filesystem::exists(ready) || exited(); })) return std::nullopt;
        std::ifstream in(ready);
        std::string address;
        if (!std::getline(in, address)) return std::nullopt;
        return static_cast<unsigned short>(std::stoi(address.substr(address.rfind(':') + 1)));
    }

    void terminate() { ::kill(pid_, SIGTERM); }

    // The exit code once the process has ended, polling with a deadline.
    std::optional<int> wait_exit(std::chrono::milliseconds within = patience) {
        eventually([&] { return exited(); }, within);
        return exit_code_;
    }

private:
    bool exited() {
        if (exit_code_) return true;
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return exit_code_.has_value();
    }

    static inline int counter_ = 0;
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    std::optional<int> exit_code_;
};

constexpr const char* quick_config = R"(
[server]
relay_listen = "127.0.0.1:0"
log_level = "warn"
threads = 2
[relay]
heartbeat_timeout_ms = 2000
hello_timeout_ms = 2000
)";

TEST(RelayBinary, serves_players_and_stops_cleanly_on_sigterm) {
    ServerProcess server(quick_config);
    const auto port = server.wait_ready();
    ASSERT_TRUE(port.has_value());
    const std::string url = "ws://127.0.0.1:" + std::to_string(*port) + "/relay";
    TestPlayer alice(url, "alice", "a");
    alice.connect_and_wait();
    alice.create_and_wait("room");
    TestPlayer bob(url, "bob", "b");
    bob.connect_and_wait();
    bob.join_random_and_wait();
    bob.client().request_spin();
    alice.expect(RelayEventKind::SpinResult);

    server.terminate();
    EXPECT_EQ(server.wait_exit(), 0);
    alice.expect(RelayEventKind::Disconnected);
    bob.expect(RelayEventKind::Disconnected);
}

TEST(RelayBinary, refuses_to_start_with_a_bad_relay_setting) {
    ServerProcess server("[server]\nrelay_listen = \"127.0.0.1:0\"\n[relay]\nheartbeat_timeout_ms = -5\n");
    EXPECT_EQ(server.wait_exit(), 1);
}

} // namespace
} // namespace wickspin::relay
