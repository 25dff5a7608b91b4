#pragma once

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/process/child_process.h"

namespace wickspin::testsupport {

// How a test starts wickspin-server: the text of its config file, the role ("relay", "api", or
// empty for both in one process), the addresses of the roles it runs (given on the command line,
// so they win over the config's), further command-line options, and the environment and descriptor
// limit of the process (as for ChildStart). With a `folder`, the server runs there (a folder of the
// test's, kept, so that a later start finds the data of an earlier one) instead of a scratch folder
// of its own.
struct ServerStart {
    std::string config{};
    std::string role{};
    std::filesystem::path folder{};
    std::string relay_listen = "127.0.0.1:0";
    std::string api_listen = "127.0.0.1:0";
    std::vector<std::string> arguments{};
    std::vector<std::string> extra_environment{};
    std::vector<std::string> unset_environment{};
    std::optional<rlim_t> descriptor_limit{};
};

// The shipped wickspin-server binary in a scratch folder of its own: the config file (server.toml),
// the data folder (data/), the server's output (server.log) and the ready files its roles write
// once they listen, HOST:PORT on one line (relay.ready through --ready-file, api.ready through the
// [api] port_file key, added to the config's [api] table). Stopped with SIGKILL at the end of the
// scope if still running; a scratch folder of its own is removed then, the log printed first when
// the test failed.
class ServerProcess {
public:
    explicit ServerProcess(ServerStart start);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Waits (generously: the suite runs on loaded machines, under sanitizers too) until every role
    // it runs has written its ready file; false when the server ended first or never got ready.
    bool WaitReady(std::chrono::milliseconds within = std::chrono::seconds(120));
    // The bound addresses (HOST:PORT) and ports; each waits until ready, and throws
    // std::runtime_error when the server ended first or never got ready.
    const std::string& relay_address();
    const std::string& api_address();
    unsigned short relay_port() { return PortOf(relay_address()); }
    unsigned short api_port() { return PortOf(api_address()); }
    // The api's port when it runs the api, else the relay's.
    unsigned short port() { return RunsApi() ? api_port() : relay_port(); }

    [[nodiscard]] pid_t pid() const { return process_ ? process_->pid() : -1; }
    bool Running() { return process_ && process_->Running(); }
    void Signal(int signal);
    // Sends `signal` and waits for the end: the exit status (128 + signal when the signal ended it).
    int Stop(int signal = SIGTERM);
    // Waits for the server to end by itself, up to `within`: its exit status, or none while it runs.
    std::optional<int> WaitExit(std::chrono::milliseconds within);
    // Starts the server again after a stop, with the same config and folder; on `relay_listen` when
    // given (the address it had, say).
    void StartAgain(const std::string& relay_listen = {});

    // Runs `wickspin-server --config ... --data ... ARGUMENTS` (an admin command, say) to its end:
    // its exit status, and what it printed in `output` when given.
    int RunCommand(const std::vector<std::string>& arguments, std::string* output = nullptr) const;

    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
    [[nodiscard]] std::filesystem::path config_path() const { return folder_ / "server.toml"; }
    [[nodiscard]] std::filesystem::path data_path() const { return folder_ / "data"; }
    [[nodiscard]] std::filesystem::path log_path() const { return folder_ / "server.log"; }
    [[nodiscard]] std::string Log() const { return ReadWholeFile(log_path()); }

    // The port of a HOST:PORT address (0 for none).
    static unsigned short PortOf(const std::string& address);

private:
    void Start();
    void EnsureReady();
    [[nodiscard]] bool RunsRelay() const { return start_.role != "api"; }
    [[nodiscard]] bool RunsApi() const { return start_.role != "relay"; }
    [[nodiscard]] std::filesystem::path relay_ready() const { return folder_ / "relay.ready"; }
    [[nodiscard]] std::filesystem::path api_ready() const { return folder_ / "api.ready"; }

    ServerStart start_;
    std::filesystem::path folder_;
    bool own_folder_ = false;
    std::unique_ptr<ChildProcess> process_;
    std::string relay_address_;
    std::string api_address_;
};

// Runs wickspin-server with `start`'s config, in its `folder` (which it needs), with its arguments
// and role to its end, and no wait for readiness: a start meant to fail, say. Its output is
// appended to server.log there; answers its exit status.
int RunServerToEnd(const ServerStart& start);

} // namespace wickspin::testsupport
