#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/app/client_options.h"
#include "client/app/online_session.h"
#include "client/engine/engine.h"
#include "client/engine/ref.h"
#include "client/game/match/fortune_wheel_manager.h"
#include "testsupport/client/test_device.h"
#include "testsupport/process/child_process.h"
#include "testsupport/process/server_process.h"

namespace wickspin::app::testing {

// The real relay binary on a free loopback port, with short heartbeats so a silent client is gone
// within seconds, yet long enough that a client of a heavily loaded machine, whose threads may
// wait a good part of a second for a core, still answers in time. It checks session tokens with
// the backend at `backend` (HOST:PORT) when given.
class RelayProcess {
public:
    explicit RelayProcess(const std::string& backend = {});
    // On `listen` (HOST:PORT), with `more_config` after its [relay] table (a hello_timeout_ms
    // there replaces the short one) and `environment` ("NAME=value") added to its own: a node of a
    // cluster, say, or a relay whose backend is slow.
    RelayProcess(const std::string& backend, const std::string& listen, const std::string& more_config,
                 std::vector<std::string> environment);

    [[nodiscard]] std::string url() const { return "ws://" + address_ + "/relay"; }
    [[nodiscard]] const std::string& address() const { return address_; } // HOST:PORT
    [[nodiscard]] std::string Log() const { return server_.Log(); }
    void Stop();    // SIGTERM, and wait
    void Kill();    // SIGKILL, and wait
    void Restart(); // on the same address

private:
    testsupport::ServerProcess server_;
    std::string address_;
};

// The stand-in identity provider binary on a free loopback port. `apps` ("id=secret,...") are
// registered beside its demo application.
class IdpProcess {
public:
    explicit IdpProcess(const std::string& apps = {});
    ~IdpProcess();
    IdpProcess(const IdpProcess&) = delete;
    IdpProcess& operator=(const IdpProcess&) = delete;
    [[nodiscard]] std::string base_url() const { return "http://" + address_; }
    [[nodiscard]] unsigned short port() const;

private:
    std::filesystem::path dir_;
    std::unique_ptr<testsupport::ChildProcess> process_;
    std::string address_;
};

// The real backend binary (api role) on a free loopback port, with cheap password hashing. With
// `social_provider`, its social sign-up checks tokens there; `api_settings` are further lines of its
// [api] table (a database_url, trusted_proxies, a node_name: one node of several).
class ApiProcess {
public:
    explicit ApiProcess(const std::string& social_provider = {}, const std::string& api_settings = {});
    [[nodiscard]] unsigned short port() const { return testsupport::ServerProcess::PortOf(address_); }
    [[nodiscard]] const std::string& address() const { return address_; }
    [[nodiscard]] std::string base_url() const { return "http://" + address() + "/api/"; }
    [[nodiscard]] std::string social_signup_url() const { return "http://" + address() + "/spinwicket/api/signup_api.php"; }
    [[nodiscard]] std::filesystem::path log() const { return server_.log_path(); }
    // Runs `wickspin-server admin ARGS...` on this backend's database; answers its exit status, and
    // what it printed in `output` when given.
    int Admin(const std::vector<std::string>& arguments, std::string* output = nullptr) const;
    void Kill(); // SIGKILL: no request in flight is finished

private:
    testsupport::ServerProcess server_;
    std::string address_;
};

// One api node of several on the database at `database_url`, named `name`, behind a proxy on
// 127.0.0.1 (nginx): only the proxy's X-Forwarded-For names the caller.
std::unique_ptr<ApiProcess> ClusterApiNode(const std::string& database_url, const std::string& name);

// A game client process (the shipped binary, headless) that a test can kill without a goodbye.
// Its device folder is `data`, or a fresh one of its own when that is empty.
class ClientProcess {
public:
    explicit ClientProcess(const std::vector<std::string>& arguments, const std::filesystem::path& data = {});
    ~ClientProcess();
    void Kill(); // SIGKILL
    // Waits for the client to end by itself, up to `limit` of real time: its exit status, or none
    // while it still runs.
    std::optional<int> Wait(std::chrono::seconds limit);
    // What it printed so far.
    [[nodiscard]] std::string Output() const;
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;

private:
    std::filesystem::path dir_;
    std::unique_ptr<testsupport::ChildProcess> process_;
};

// Waits, on the client's own printed lines, until `text` shows (a minute at most); false if it did not.
bool Prints(ClientProcess& client, const std::string& text);

// One device playing online: a test device with preferences in memory and the client's online
// session (its relay connection); its backend is at `api_base_url` when given. Named, it plays as a
// guest under that name; else it signs in with what it remembers in `data_dir` (no desktop keyring).
class OnlineDevice : public testsupport::TestDevice {
public:
    OnlineDevice(const std::string& relay_url, const std::string& name, const std::string& api_base_url = {},
                 const std::filesystem::path& data_dir = {});
    ~OnlineDevice();

    void Tick(double frame);

    // What the device shows, read on its thread from the test's.
    std::string Scene();
    std::string Label(const std::string& object_name); // text of the first label at or under the object
    bool Shown(const std::string& object_name);        // active in the hierarchy
    void Press(const std::string& button_name);

    // Sector of every ball this device has scored, in order, over all its matches; the same and the
    // one turning now, if any; and whether its wheel turned at the end of the last frame.
    std::vector<int> scored;
    std::vector<int> spins;
    [[nodiscard]] bool Turning() const { return spinning_; }
    std::string verdict;

private:
    std::unique_ptr<OnlineSession> session_;
    engine::Ref<game::FortuneWheelManager> wheel_;
    std::size_t copied_ = 0; // balls of the wheel's match already in `scored`
    bool spinning_ = false;
};

// Advances every device frame by frame in lock-step, pacing game time (by default at about fifty
// times real time, so the relay's replies keep up) until `done` holds or `max_seconds` of game time
// pass.
bool AdvanceUntil(const std::vector<OnlineDevice*>& devices, const std::function<bool()>& done, double max_seconds,
                  std::chrono::milliseconds real_time_per_frame = std::chrono::milliseconds(1));
void Advance(const std::vector<OnlineDevice*>& devices, double seconds);

} // namespace wickspin::app::testing
