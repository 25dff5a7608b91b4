/*
 * Runs wickspin-server as a child process in a folder that holds its config, data, log and ready
 * files. The constructor writes the config and calls Start, which builds the command line from the
 * stored ServerStart; the roles then publish their bound addresses through ready files, which
 * WaitReady polls and caches. The address getters go through EnsureReady, so a test can ask for a
 * port right after the start. StartAgain repeats Start on the same folder, while RunCommand and
 * RunServerToEnd run the binary to its end without waiting for readiness.
 */
#include "testsupport/process/server_process.h"

#include <csignal>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace wickspin::testsupport {

namespace {

// The config with the api's ready file in its [api] table (a table of its own when it has none).
std::string WithApiReadyFile(const std::string& config, const std::filesystem::path& ready) {
    const std::string line = "port_file = \"" + ready.string() + "\"\n";
    const std::string header = "[api]\n";
    if (config.starts_with(header)) return header + line + config.substr(header.size());
    // The newline in the search makes the header match at the start of a line. In "a = 1\n[api]\nb
    // = 2\n" it is found at 5, and the key goes in at 5 + 1 + 6 = 12, just before "b = 2".
    const auto at = config.find("\n" + header);
    if (at == std::string::npos) return config + "\n" + header + line;
    return config.substr(0, at + 1 + header.size()) + line + config.substr(at + 1 + header.size());
}

// The one line of a ready file, or empty while there is none (it is written aside and renamed, so
// it is whole once it exists).
std::string ReadyAddress(const std::filesystem::path& ready) {
    std::ifstream in(ready);
    std::string address;
    std::getline(in, address);
    return address;
}

// wickspin-server on the config and data of `folder`.
std::vector<std::string> CommandIn(const std::filesystem::path& folder) {
    return {WICKSPIN_SERVER_BINARY, "--config", (folder / "server.toml").string(), "--data", (folder / "data").string()};
}

} // namespace

ServerProcess::ServerProcess(ServerStart start)
    : start_(std::move(start)), folder_(start_.folder.empty() ? FreshScratchFolder("server") : start_.folder),
      own_folder_(start_.folder.empty()) {
    // The temporary stream closes at the end of this statement, so the config is written out
    // before Start launches the server.
    std::ofstream(config_path()) << (RunsApi() ? WithApiReadyFile(start_.config, api_ready()) : start_.config);
    Start();
}

ServerProcess::~ServerProcess() {
    // Ends the server first, so that it no longer writes to the log or the folder handled below.
    process_.reset();
    if (!own_folder_) return;
    if (::testing::Test::HasFailure()) std::cerr << "wickspin-server's output:\n" << Log() << std::endl;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void ServerProcess::Start() {
    // A ready file or cached address from an earlier run would make WaitReady report the old
    // address at once.
    std::filesystem::remove(relay_ready());
    std::filesystem::remove(api_ready());
    relay_address_.clear();
    api_address_.clear();
    auto command = CommandIn(folder_);
    if (RunsRelay())
        command.insert(command.end(), {"--relay-listen", start_.relay_listen, "--ready-file", relay_ready().string()});
    if (RunsApi()) command.insert(command.end(), {"--api-listen", start_.api_listen});
    command.insert(command.end(), start_.arguments.begin(), start_.arguments.end());
    if (!start_.role.empty()) command.push_back(start_.role);
    // Assigning destroys the previous ChildProcess after the new one has started, so StartAgain
    // stops the old server beforehand.
    process_ = std::make_unique<ChildProcess>(
        ChildStart{command, log_path(), start_.extra_environment, start_.unset_environment, start_.descriptor_limit});
}

bool ServerProcess::WaitReady(std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        // Addresses already read are kept, so later calls succeed at once, even after the server
        // has ended, until Start clears them.
        if (RunsRelay() && relay_address_.empty()) relay_address_ = ReadyAddress(relay_ready());
        if (RunsApi() && api_address_.empty()) api_address_ = ReadyAddress(api_ready());
        if ((!RunsRelay() || !relay_address_.empty()) && (!RunsApi() || !api_address_.empty())) return true;
        if (!process_ || !process_->Running() || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void ServerProcess::EnsureReady() {
    if (!WaitReady()) {
        throw std::runtime_error(Running() ? "wickspin-server did not get ready; see " + log_path().string()
                                           : "wickspin-server ended before it listened; see " + log_path().string());
    }
}

const std::string& ServerProcess::relay_address() {
    EnsureReady();
    return relay_address_;
}

const std::string& ServerProcess::api_address() {
    EnsureReady();
    return api_address_;
}

void ServerProcess::Signal(int signal) {
    if (process_) process_->Signal(signal);
}

int ServerProcess::Stop(int signal) { return process_ ? process_->Stop(signal) : -1; }

std::optional<int> ServerProcess::WaitExit(std::chrono::milliseconds within) {
    return process_ ? process_->Wait(within) : std::nullopt;
}

void ServerProcess::StartAgain(const std::string& relay_listen) {
    if (process_ && process_->Running()) process_->Stop(SIGKILL);
    // The api gets start_.api_listen again: with port 0 there, its port can differ from the one
    // before.
    if (!relay_listen.empty()) start_.relay_listen = relay_listen;
    Start();
}

int ServerProcess::RunCommand(const std::vector<std::string>& arguments, std::string* output) const {
    const auto printed = folder_ / "command.log";
    // ChildProcess appends to its output file, so the text of an earlier command has to go first.
    std::filesystem::remove(printed);
    auto command = CommandIn(folder_);
    command.insert(command.end(), arguments.begin(), arguments.end());
    const int status = RunToEnd({command, printed, start_.extra_environment, start_.unset_environment, std::nullopt});
    if (output) *output = ReadWholeFile(printed);
    return status;
}

// The last colon counts: "localhost:8080" gives 8080. An address without a colon gives 0, and text
// after the colon that does not start with a number makes std::stoi throw.
unsigned short ServerProcess::PortOf(const std::string& address) {
    const auto colon = address.rfind(':');
    return colon == std::string::npos ? 0 : static_cast<unsigned short>(std::stoi(address.substr(colon + 1)));
}

int RunServerToEnd(const ServerStart& start) {
    if (start.folder.empty()) throw std::invalid_argument("RunServerToEnd needs the test's folder");
    std::ofstream(start.folder / "server.toml") << start.config;
    auto command = CommandIn(start.folder);
    command.insert(command.end(), start.arguments.begin(), start.arguments.end());
    if (!start.role.empty()) command.push_back(start.role);
    return RunToEnd(
        {command, start.folder / "server.log", start.extra_environment, start.unset_environment, start.descriptor_limit});
}

} // namespace wickspin::testsupport
