/*
 * Starts the relay, backend, identity provider and client programs as child processes, and drives
 * in-process game devices against them. The servers learn of each other through configuration text
 * and arguments, so a test starts a provider before the backend that uses it, and a backend before
 * its relay. An OnlineDevice does its engine work inside Run, on the device's thread, and after
 * each frame copies the wheel's balls and the verdict into plain fields. AdvanceUntil ticks the
 * devices in turn and lets the test's condition read those fields between frames.
 */
#include "testsupport/client/online_fixture.h"

#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "client/app/auto_player.h"
#include "client/engine/button.h"
#include "client/engine/text.h"
#include "client/game/match/fortune_wheel_manager.h"
#include "client/game/online/login_manager.h"
#include "tools/idp/stand_in_provider.h"

namespace wickspin::app::testing {

namespace {
constexpr double kFrame = 0.05;
// The key the test relay presents to the test backend for match stakes.
constexpr const char* kTestServiceKey = "online-test-service-key";
} // namespace

// Port 0 lets the system choose a free port; address_ then holds the one really taken, read back
// from the started server.
RelayProcess::RelayProcess(const std::string& backend) : RelayProcess(backend, "127.0.0.1:0", {}, {}) {}

namespace {
// The test relay's [relay] table: short heartbeats, the test key, the backend, and `more_config`,
// whose hello time-out (for a slow backend) replaces the short one.
std::string RelayConfig(const std::string& backend, const std::string& more_config) {
    // This is a plain text search, so the short default is left out as soon as the key's name
    // appears anywhere in `more_config`, and the setting is not given twice.
    const bool own_hello_timeout = more_config.find("hello_timeout_ms") != std::string::npos;
    // `more_config` comes last, so its bare lines still belong to [relay], and it may open further
    // tables without cutting off the settings before it.
    return "[relay]\nheartbeat_timeout_ms = 3000\n" + std::string(own_hello_timeout ? "" : "hello_timeout_ms = 2000\n") +
           "service_key = \"" + kTestServiceKey + "\"\n" + (backend.empty() ? "" : "backend = \"" + backend + "\"\n") +
           more_config;
}
} // namespace

RelayProcess::RelayProcess(const std::string& backend, const std::string& listen, const std::string& more_config,
                           std::vector<std::string> environment)
    : server_({.config = RelayConfig(backend, more_config),
               .role = "relay",
               .relay_listen = listen,
               .extra_environment = std::move(environment)}),
      address_(server_.relay_address()) {}

void RelayProcess::Stop() { server_.Stop(SIGTERM); }

void RelayProcess::Kill() { server_.Stop(SIGKILL); }

// Starts again on the saved address, so URLs already handed to clients stay valid. The pauses
// between the 50 attempts add up to 5 seconds, besides the time each attempt waits to become
// ready; after the last one it throws.
void RelayProcess::Restart() {
    // The old port may linger for a moment after the stop.
    for (int attempt = 0; attempt < 50; ++attempt) {
        server_.StartAgain(address_);
        if (server_.WaitReady()) return;
        // An attempt that did not become ready is ended before the next, so that two processes
        // never compete for the same address.
        server_.Stop(SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    throw std::runtime_error("the relay did not start again on " + address_);
}

// The provider reports its chosen address through the ready file, which the constructor polls for
// up to 1000 times 10 ms, about 10 seconds. A constructor that throws runs no destructor, so the
// folder with the log named in the message stays on disk.
IdpProcess::IdpProcess(const std::string& apps) : dir_(testsupport::FreshScratchFolder("idp")) {
    const auto ready = dir_ / "ready";
    process_ = std::make_unique<testsupport::ChildProcess>(testsupport::ChildStart{
        {WICKSPIN_IDP_BINARY, "--listen", "127.0.0.1:0", "--ready-file", ready.string()},
        dir_ / "idp.log",
        apps.empty() ? std::vector<std::string>{} : std::vector<std::string>{"WICKSPIN_IDP_APPS=" + apps}});
    for (int i = 0; i < 1000 && !std::filesystem::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Extraction stops at white space, so a line end does not get into the address; a file that
    // never appeared leaves it empty, which the next line reports.
    std::ifstream(ready) >> address_;
    if (address_.empty()) throw std::runtime_error("the stand-in provider did not start; see " + (dir_ / "idp.log").string());
}

// The process ends before its folder goes, because its log and ready file are in there.
IdpProcess::~IdpProcess() {
    process_->Stop(SIGTERM);
    std::filesystem::remove_all(dir_);
}

unsigned short IdpProcess::port() const { return testsupport::ServerProcess::PortOf(address_); }

namespace {
// The service key has to equal the one in RelayConfig, hence the shared constant. The sign-up
// limit is high because all the test's clients call from the same loopback address. `api_settings`
// comes last and so continues the [api] table.
std::string ApiConfig(const std::string& social_provider, const std::string& api_settings) {
    std::string config = "[api]\nargon2_opslimit = 1\nargon2_memlimit_kib = 64\nsignups_per_address = 1000\nservice_key = \"" +
                         std::string(kTestServiceKey) + "\"\n";
    // The stand-in's demo application, as scripts/run.sh sets it up.
    if (!social_provider.empty()) config += "social_app_secret = \"" + std::string(idp::kDemoAppSecret) + "\"\n";
    return config + api_settings;
}
} // namespace

// The provider argument and the application secret in ApiConfig go together: an empty
// `social_provider` leaves out both.
ApiProcess::ApiProcess(const std::string& social_provider, const std::string& api_settings)
    : server_({.config = ApiConfig(social_provider, api_settings),
               .role = "api",
               .arguments = social_provider.empty() ? std::vector<std::string>{}
                                                    : std::vector<std::string>{"--social-provider", social_provider}}),
      address_(server_.api_address()) {}

void ApiProcess::Kill() { server_.Stop(SIGKILL); }

int ApiProcess::Admin(const std::vector<std::string>& arguments, std::string* output) const {
    std::vector<std::string> command{"admin"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return server_.RunCommand(command, output);
}

// Both values are pasted between quotes as they are, so neither may contain a quote or a
// backslash. The empty first argument means a node without social sign-up.
std::unique_ptr<ApiProcess> ClusterApiNode(const std::string& database_url, const std::string& name) {
    return std::make_unique<ApiProcess>("", "database_url = \"" + database_url +
                                                "\"\ntrusted_proxies = [\"127.0.0.1\"]\nnode_name = \"" + name + "\"\n");
}

// The log always goes to a fresh folder of the client's own, even when `data` is given. The
// destructor removes only that folder, so a second client can be started on the same `data`.
ClientProcess::ClientProcess(const std::vector<std::string>& arguments, const std::filesystem::path& data)
    : dir_(testsupport::FreshScratchFolder("client")) {
    std::vector<std::string> command{WICKSPIN_CLIENT_BINARY, "--headless", "--data",
                                     data.empty() ? dir_.string() : data.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    process_ = std::make_unique<testsupport::ChildProcess>(testsupport::ChildStart{command, dir_ / "client.log"});
}

std::optional<int> ClientProcess::Wait(std::chrono::seconds limit) { return process_->Wait(limit); }

std::string ClientProcess::Output() const { return testsupport::ReadWholeFile(dir_ / "client.log"); }

ClientProcess::~ClientProcess() {
    process_.reset();
    std::filesystem::remove_all(dir_);
}

void ClientProcess::Kill() { process_->Stop(SIGKILL); }

// Rereads the whole log at each look, so text printed before the call counts too; it cannot be
// used to wait for a second occurrence of the same line.
bool Prints(ClientProcess& client, const std::string& text) {
    for (int i = 0; i < 6000; ++i) {
        if (client.Output().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

OnlineDevice::OnlineDevice(const std::string& relay_url, const std::string& name, const std::string& api_base_url,
                           const std::filesystem::path& data_dir)
    : TestDevice(engine::EngineSettings{name, {}, {1280, 720}}) {
    // The session is created on the device's thread, where Tick later runs the engine and the
    // destructor takes the session down.
    Run([&] {
        ClientOptions options;
        options.name = name;
        options.data_dir = data_dir;
        options.relay_url = relay_url;
        if (!api_base_url.empty()) options.api_base_url = api_base_url;
        session_ = std::make_unique<OnlineSession>(engine(), options);
    });
}

OnlineDevice::~OnlineDevice() {
    // The session before the engine it runs on.
    Run([this] { session_.reset(); });
}

// Runs one frame and then refreshes the fields that tests read. With `scored` at {3, 1} and a
// wheel turning towards 7, `spins` is {3, 1, 7}; once no wheel turns, the two lists are equal.
void OnlineDevice::Tick(double frame) {
    Run([&] {
        engine().Tick(frame);
        auto* wheel = game::FortuneWheelManager::_instance.get();
        // Another match brings another wheel whose list starts empty, so the copy position returns
        // to 0 while `scored` keeps the balls of earlier matches.
        if (wheel != wheel_.get()) {
            wheel_ = wheel;
            copied_ = 0;
        }
        // A ball that lands within the frame it came in (several at once) is counted all the same.
        if (wheel) {
            const auto& balls = wheel->ScoredSectors();
            for (; copied_ < balls.size(); ++copied_) scored.push_back(balls[copied_]);
        }
        spinning_ = wheel && wheel->_isStarted;
        spins = scored;
        if (spinning_) spins.push_back(game::LoginManager::_instance->RandomValue);
        // The first verdict found is kept and not read again, so a test that plays another match
        // on this device has to clear it first.
        if (verdict.empty()) {
            AutoPlayer reader(engine(), {});
            verdict = reader.Verdict().value_or("");
        }
    });
}

std::string OnlineDevice::Scene() {
    return Run([this] { return engine().ActiveSceneName(); });
}

// The base's method is named in full because a plain Label call would find this one again and
// recurse without end; the same goes for Shown.
std::string OnlineDevice::Label(const std::string& object_name) {
    return Run([&] { return TestDevice::Label(object_name); });
}

bool OnlineDevice::Shown(const std::string& object_name) {
    return Run([&] { return TestDevice::Shown(object_name); });
}

// A missing object, or one without a Button, is passed over silently, so a caller that depends on
// the press has to check its effect.
void OnlineDevice::Press(const std::string& button_name) {
    Run([&] {
        auto* object = engine().Find(button_name);
        auto* button = object ? object->GetComponent<engine::Button>() : nullptr;
        if (button) button->Press();
    });
}

// The condition is looked at before each frame and once more after the last, so one that the final
// frame fulfils still counts. A limit of 5 seconds is about 100 frames.
bool AdvanceUntil(const std::vector<OnlineDevice*>& devices, const std::function<bool()>& done, double max_seconds,
                  std::chrono::milliseconds real_time_per_frame) {
    for (double t = 0; t < max_seconds; t += kFrame) {
        if (done()) return true;
        for (auto* device : devices) device->Tick(kFrame);
        std::this_thread::sleep_for(real_time_per_frame);
    }
    return done();
}

// The condition never holds, so the full time passes, and the false that comes back means nothing
// here.
void Advance(const std::vector<OnlineDevice*>& devices, double seconds) {
    AdvanceUntil(
        devices, [] { return false; }, seconds);
}

} // namespace wickspin::app::testing
