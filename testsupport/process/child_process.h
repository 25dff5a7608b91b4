#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

namespace wickspin::testsupport {

// How a test starts a program: the command (the program's path first), the file its stdout and
// stderr are appended to, the environment (this process's, less `unset_environment` names, plus
// `extra_environment` "NAME=value" entries), and a descriptor limit (RLIMIT_NOFILE, soft and hard)
// set for it alone before it starts.
struct ChildStart {
    std::vector<std::string> command{};
    std::filesystem::path output{};
    std::vector<std::string> extra_environment{};
    std::vector<std::string> unset_environment{};
    std::optional<rlim_t> descriptor_limit{};
};

// A program a test started; killed (SIGKILL) and reaped at the end of the scope if still running.
// Exit statuses are the program's exit code, or 128 + the signal that ended it.
class ChildProcess {
public:
    explicit ChildProcess(const ChildStart& start); // throws when the program cannot be started
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }
    // Whether it still runs (an ended child is reaped and its status kept).
    bool Running();
    void Signal(int signal);
    // Waits for it to end by itself, polling up to `within` of real time: its exit status, or none
    // while it still runs.
    std::optional<int> Wait(std::chrono::milliseconds within);
    // Waits as long as it takes: its exit status.
    int WaitForEnd();
    // Sends `signal` and waits for the end: its exit status.
    int Stop(int signal);
    [[nodiscard]] std::optional<int> exit_status() const { return exit_status_; }

private:
    void Reaped(int status);
    pid_t pid_ = -1;
    std::optional<int> exit_status_;
};

// Starts `start` and waits for its end: its exit status.
int RunToEnd(const ChildStart& start);

// A fresh, empty folder under the system's temp folder named after `what` and this process.
std::filesystem::path FreshScratchFolder(const std::string& what);

// The whole content of a file (empty when it cannot be read).
std::string ReadWholeFile(const std::filesystem::path& path);

} // namespace wickspin::testsupport
