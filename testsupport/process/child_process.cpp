/*
 * Runs a program as a child process: forks, points its output at a file, calls execve, and later
 * collects the exit status with waitpid. pid_ carries the state: positive while the child has not
 * been reaped, -1 afterwards, when exit_status_ holds the result. The constructor starts the
 * child; Running, Wait, WaitForEnd and Stop reap it once it has ended, and the destructor kills it
 * if it still runs.
 */
#include "testsupport/process/child_process.h"

#include <atomic>
#include <csignal>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace wickspin::testsupport {

namespace {

// The match includes the "=", so unsetting PATH leaves PATH_INFO alone. An extra entry does not
// replace an inherited one of the same name: to override a variable, list it in unset_environment
// as well.
std::vector<std::string> EnvironmentOf(const ChildStart& start) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        bool unset = false;
        for (const auto& name : start.unset_environment) unset = unset || text.starts_with(name + "=");
        if (!unset) entries.emplace_back(text);
    }
    entries.insert(entries.end(), start.extra_environment.begin(), start.extra_environment.end());
    return entries;
}

// The pointers lead into `texts`, which must stay alive and unchanged while they are used; the
// null is how execve finds the end of the list.
std::vector<char*> PointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ChildProcess::ChildProcess(const ChildStart& start) {
    if (start.command.empty()) throw std::invalid_argument("no program to start");
    // Everything the child needs is made before the fork: between fork and exec only
    // async-signal-safe calls, as the test process has threads.
    auto command = start.command;
    auto environment = EnvironmentOf(start);
    const auto argv = PointersTo(command);
    const auto envp = PointersTo(environment);
    const std::string output = start.output.string();
    const std::optional<rlim_t> limit = start.descriptor_limit;
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("cannot start " + start.command.front());
    // A failed execve ends the child with 127, which the parent reads as an ordinary exit status.
    if (pid_ == 0) {
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        if (limit) {
            const rlimit descriptors{*limit, *limit};
            ::setrlimit(RLIMIT_NOFILE, &descriptors);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
}

ChildProcess::~ChildProcess() {
    if (Running()) Stop(SIGKILL);
}

// Clearing pid_ keeps Signal from reaching a later process that got the same number. A child
// killed by SIGKILL (9) yields 137.
void ChildProcess::Reaped(int status) {
    pid_ = -1;
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool ChildProcess::Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) Reaped(status);
    return pid_ > 0;
}

void ChildProcess::Signal(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    // Running comes before the deadline check, so a child that has ended is noticed even with a
    // `within` of zero.
    while (Running()) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return exit_status_;
}

int ChildProcess::WaitForEnd() {
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) Reaped(status);
    return exit_status_.value_or(-1);
}

int ChildProcess::Stop(int signal) {
    Signal(signal);
    return WaitForEnd();
}

int RunToEnd(const ChildStart& start) { return ChildProcess(start).WaitForEnd(); }

std::filesystem::path FreshScratchFolder(const std::string& what) {
    static std::atomic<int> counter = 0;
    auto folder = std::filesystem::temp_directory_path() /
                  ("wickspin-" + what + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    // A folder left by an earlier process with the same pid would otherwise bring its files along.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace wickspin::testsupport
