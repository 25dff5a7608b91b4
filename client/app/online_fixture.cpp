#include "client/app/online_fixture.h"

#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "client/app/auto_player.h"
#include "client/engine/button.h"
#include "client/engine/text.h"
#include "client/game/match/fortune_wheel_manager.h"
#include "client/game/online/login_manager.h"
#include "tools/idp/stand_in_provider.h"

extern char** environ;

namespace wickspin::app::testing {

namespace {
// Game seconds per tick, so 20 ticks make one second of game time.
constexpr double kFrame = 0.05;
// The key the test relay presents to the test backend for match stakes.
constexpr const char* kTestServiceKey = "online-test-service-key";

// The process id keeps test programs running side by side apart, and the counter separates folders
// within one program: wickspin-relay-4711-1, then wickspin-api-4711-2. Removing the folder first
// clears what an earlier process with the same id may have left.
std::filesystem::path FreshDir(const std::string& what) {
    static int counter = 0;
    auto dir = std::filesystem::temp_directory_path() /
               ("wickspin-" + what + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Starts a child and returns at once; the caller must reap the pid with EndProcess or waitpid. The
// first argument must be a path, since posix_spawn does not search PATH. The argument and
// environment arrays only point into strings owned elsewhere, which is enough because they outlive
// the call.
pid_t Spawn(const std::vector<std::string>& arguments, const std::filesystem::path& log,
            const std::vector<std::string>& extra_env = {}) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (char** entry = environ; *entry; ++entry) env.push_back(*entry);
    for (const auto& entry : extra_env) env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output goes to the log first and errors are then pointed at the same place. In the other
    // order errors would still go to the parent's output. Truncation means a restarted child's log
    // holds its latest run only.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    // posix_spawn returns its error code directly instead of setting errno.
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + arguments[0]);
    return pid;
}

// Blocks until the child is gone, so its folder can be deleted afterwards. Setting pid to -1 makes
// a second call harmless, and the guard matters because kill with 0 or -1 would signal whole
// groups of processes.
void EndProcess(pid_t& pid, int signal) {
    if (pid <= 0) return;
    ::kill(pid, signal);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}
} // namespace

RelayProcess::RelayProcess(const std::string& backend) : RelayProcess(backend, "127.0.0.1:0", {}, {}) {}

// The environment is kept in a member so that a restart passes the same one to the new child.
RelayProcess::RelayProcess(const std::string& backend, const std::string& listen, const std::string& more_config,
                           std::vector<std::string> environment)
    : dir_(FreshDir("relay")), environment_(std::move(environment)) {
    std::ofstream config(dir_ / "relay.toml");
    config << "[relay]\nheartbeat_timeout_ms = 600\nhello_timeout_ms = 2000\nservice_key = \"" << kTestServiceKey << "\"\n";
    if (!backend.empty()) config << "backend = \"" << backend << "\"\n";
    // Appended after the keys above, so bare keys still belong to [relay], while a new table
    // header may start another section.
    config << more_config;
    // The child reads this file, so the buffered text must be on disk before Start.
    config.close();
    Start(listen);
}

RelayProcess::~RelayProcess() {
    EndProcess(pid_, SIGTERM);
    std::filesystem::remove_all(dir_);
}

void RelayProcess::Start(const std::string& listen) {
    const auto ready = dir_ / "ready";
    // A ready file from the previous run would end the wait below before the new relay is
    // listening.
    std::filesystem::remove(ready);
    pid_ = Spawn({WICKSPIN_SERVER_BINARY, "relay", "--config", (dir_ / "relay.toml").string(), "--relay-listen", listen, "--data",
                  dir_.string(), "--ready-file", ready.string()},
                 dir_ / "relay.log", environment_);
    // Waits at most 1000 times 10 ms, about ten seconds.
    for (int i = 0; i < 1000 && !std::filesystem::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream(ready) >> address_;
    if (address_.empty()) throw std::runtime_error("the relay did not start; see " + (dir_ / "relay.log").string());
}

// Stop lets the relay shut down in order, while Kill ends it as a crash would. Both keep the
// folder, so Restart finds the same configuration and data.
void RelayProcess::Stop() { EndProcess(pid_, SIGTERM); }

void RelayProcess::Kill() { EndProcess(pid_, SIGKILL); }

// Call this after Stop or Kill, since Start overwrites pid_ and a relay still running would no
// longer be tracked.
void RelayProcess::Restart() {
    // The old port may linger for a moment after the stop.
    for (int attempt = 0; attempt < 50; ++attempt) {
        try {
            // Asks for the address learnt at the first start, so that URLs already given to
            // clients stay valid.
            Start(address_);
            return;
        } catch (const std::runtime_error&) {
            EndProcess(pid_, SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    throw std::runtime_error("the relay did not start again on " + address_);
}

IdpProcess::IdpProcess(const std::string& apps) : dir_(FreshDir("idp")) {
    const auto ready = dir_ / "ready";
    pid_ = Spawn({WICKSPIN_IDP_BINARY, "--listen", "127.0.0.1:0", "--ready-file", ready.string()}, dir_ / "idp.log",
                 apps.empty() ? std::vector<std::string>{} : std::vector<std::string>{"WICKSPIN_IDP_APPS=" + apps});
    for (int i = 0; i < 1000 && !std::filesystem::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream(ready) >> address_;
    if (address_.empty()) throw std::runtime_error("the stand-in provider did not start; see " + (dir_ / "idp.log").string());
}

IdpProcess::~IdpProcess() {
    EndProcess(pid_, SIGTERM);
    std::filesystem::remove_all(dir_);
}

unsigned short IdpProcess::port() const {
    return static_cast<unsigned short>(std::stoi(address_.substr(address_.rfind(':') + 1)));
}

ApiProcess::ApiProcess(const std::string& social_provider) : dir_(FreshDir("api")) {
    const auto port_file = dir_ / "port";
    std::ofstream config(dir_ / "server.toml");
    // The very low Argon2 costs keep password hashing quick in tests. The service key is the one
    // the relay is configured with, so the two accept each other.
    config << "[api]\nargon2_opslimit = 1\nargon2_memlimit_kib = 64\nservice_key = \"" << kTestServiceKey << "\"\nport_file = \""
           << port_file.string() << "\"\n";
    // The stand-in's demo application, as scripts/run.sh sets it up.
    if (!social_provider.empty()) config << "social_app_secret = \"" << idp::kDemoAppSecret << "\"\n";
    config.close();
    std::vector<std::string> command{WICKSPIN_SERVER_BINARY, "api",         "--config", (dir_ / "server.toml").string(),
                                     "--api-listen",         "127.0.0.1:0", "--data",   (dir_ / "data").string()};
    if (!social_provider.empty()) command.insert(command.end(), {"--social-provider", social_provider});
    pid_ = Spawn(command, log());
    // A missing or still empty file leaves port_ at 0, so the loop tries again, for about ten
    // seconds.
    for (int i = 0; i < 1000 && port_ == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream(port_file) >> port_;
    }
    if (port_ == 0) throw std::runtime_error("the backend did not start; see " + log().string());
}

// Runs one admin command on this backend's configuration and data and waits for it to end. The log
// is truncated by each call, so output receives the text of this command alone, errors included. A
// command ended by a signal gives -1.
int ApiProcess::Admin(const std::vector<std::string>& arguments, std::string* output) const {
    std::vector<std::string> command{WICKSPIN_SERVER_BINARY, "--config", (dir_ / "server.toml").string(), "--data",
                                     (dir_ / "data").string(), "admin"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    pid_t pid = Spawn(command, dir_ / "admin.log");
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (output) {
        std::stringstream printed;
        printed << std::ifstream(dir_ / "admin.log").rdbuf();
        *output = printed.str();
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ApiProcess::~ApiProcess() {
    EndProcess(pid_, SIGTERM);
    std::filesystem::remove_all(dir_);
}

// A data folder passed in outlives this object, so a later client can start with the same
// remembered state; without one, the client's own folder is used and deleted with it. Nothing here
// waits for the client to be ready.
ClientProcess::ClientProcess(const std::vector<std::string>& arguments, const std::filesystem::path& data)
    : dir_(FreshDir("client")) {
    std::vector<std::string> command{WICKSPIN_CLIENT_BINARY, "--headless", "--data",
                                     data.empty() ? dir_.string() : data.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    pid_ = Spawn(command, dir_ / "client.log");
}

// Polls without blocking so the limit can be kept. Running out of time returns nullopt and leaves
// the client running, so Wait may be called again. Once the exit is seen, the status is stored and
// later calls return it at once.
std::optional<int> ClientProcess::Wait(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        // Checked after waitpid, so even a limit of zero notices a client that has already ended.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return exit_status_;
}

std::string ClientProcess::Output() const {
    std::stringstream text;
    text << std::ifstream(dir_ / "client.log").rdbuf();
    return text.str();
}

ClientProcess::~ClientProcess() {
    EndProcess(pid_, SIGKILL);
    std::filesystem::remove_all(dir_);
}

void ClientProcess::Kill() { EndProcess(pid_, SIGKILL); }

// Searches the whole log every 10 ms, for a minute or slightly more. Text printed before the call
// counts too, so this cannot wait for a second occurrence.
bool Prints(ClientProcess& client, const std::string& text) {
    for (int i = 0; i < 6000; ++i) {
        if (client.Output().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The session keeps working on the engine, so the engine is made first and, in the destructor,
// released last. An empty backend URL leaves the default of ClientOptions in place.
OnlineDevice::OnlineDevice(const std::string& relay_url, const std::string& name, const std::string& api_base_url) {
    Run([&] {
        engine_ = std::make_unique<engine::Engine>(engine::EngineSettings{name, {}, {1280, 720}});
        engine_->log().set_console(false);
        ClientOptions options;
        options.name = name;
        options.relay_url = relay_url;
        if (!api_base_url.empty()) options.api_base_url = api_base_url;
        session_ = std::make_unique<OnlineSession>(*engine_, options);
    });
}

OnlineDevice::~OnlineDevice() {
    Run([this] {
        session_.reset();
        engine_.reset();
    });
}

// Compares the wheel's state with that of the previous tick to catch the start and end of a spin.
// For stopped, spinning, spinning, stopped, the second tick adds one entry to spins and the fourth
// adds one to scored.
void OnlineDevice::Tick(double frame) {
    Run([&] {
        engine_->Tick(frame);
        auto* wheel = game::FortuneWheelManager::_instance.get();
        const bool spinning = wheel && wheel->_isStarted;
        if (spinning && !spinning_) spins.push_back(game::LoginManager::_instance->RandomValue);
        // A wheel that has vanished also counts as not spinning, but its spin is not recorded as
        // scored.
        if (!spinning && spinning_ && wheel) scored.push_back(game::LoginManager::_instance->RandomValue);
        spinning_ = spinning;
        // The first verdict is kept, so leaving the result screen does not lose it. The reader is
        // given no controls because it is only asked what is shown.
        if (verdict.empty()) {
            AutoPlayer reader(*engine_, {});
            verdict = reader.Verdict().value_or("");
        }
    });
}

std::string OnlineDevice::Scene() {
    return Run([this] { return engine_->ActiveSceneName(); });
}

std::string OnlineDevice::Label(const std::string& object_name) {
    return Run([&] {
        auto* object = engine_->Find(object_name);
        auto* text = object ? object->GetComponentInChildren<engine::Text>() : nullptr;
        // The marker tells a missing object or label from one whose text is empty.
        return text ? text->text : std::string("<none>");
    });
}

bool OnlineDevice::Shown(const std::string& object_name) {
    return Run([&] {
        auto* object = engine_->Find(object_name);
        return object && object->activeInHierarchy();
    });
}

void OnlineDevice::Press(const std::string& button_name) {
    Run([&] {
        auto* object = engine_->Find(button_name);
        auto* button = object ? object->GetComponent<engine::Button>() : nullptr;
        // A missing button is passed over silently, so a test has to check the effect of the
        // press.
        if (button) button->Press();
    });
}

bool AdvanceUntil(const std::vector<OnlineDevice*>& devices, const std::function<bool()>& done, double max_seconds,
                  std::chrono::milliseconds real_time_per_frame) {
    // Each round gives all devices the same step, in list order, which keeps their game clocks
    // together.
    for (double t = 0; t < max_seconds; t += kFrame) {
        if (done()) return true;
        for (auto* device : devices) device->Tick(kFrame);
        // The child processes run on real time, so they need a real pause to answer between
        // frames.
        std::this_thread::sleep_for(real_time_per_frame);
    }
    // Asked once more so that a condition met by the last tick still counts.
    return done();
}

void Advance(const std::vector<OnlineDevice*>& devices, double seconds) {
    // The condition never holds, so the full time is always played.
    AdvanceUntil(
        devices, [] { return false; }, seconds);
}

} // namespace wickspin::app::testing
