#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "client/app/client_options.h"
#include "client/app/online_session.h"
#include "client/engine/engine.h"
#include "client/testsupport/device_thread.h"

namespace wickspin::app::testing {

// The real relay binary on a free loopback port, with short heartbeats so a silent client is gone
// within a second. It checks session tokens with the backend at `backend` (HOST:PORT) when given.
class RelayProcess {
public:
    explicit RelayProcess(const std::string& backend = {});
    // On `listen` (HOST:PORT), with `more_config` after its [relay] table and `environment`
    // ("NAME=value") added to its own: a node of a cluster.
    RelayProcess(const std::string& backend, const std::string& listen, const std::string& more_config,
                 std::vector<std::string> environment);
    ~RelayProcess();
    RelayProcess(const RelayProcess&) = delete;
    RelayProcess& operator=(const RelayProcess&) = delete;

    [[nodiscard]] std::string url() const { return "ws://" + address_ + "/relay"; }
    void Stop();    // SIGTERM, and wait
    void Kill();    // SIGKILL, and wait
    void Restart(); // on the same address

private:
    void Start(const std::string& listen);
    std::filesystem::path dir_;
    std::vector<std::string> environment_;
    std::string address_;
    pid_t pid_ = -1;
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
    std::string address_;
    pid_t pid_ = -1;
};

// The real backend binary (api role) on a free loopback port, with cheap password hashing. With
// `social_provider`, its social sign-up checks tokens there.
class ApiProcess {
public:
    explicit ApiProcess(const std::string& social_provider = {});
    ~ApiProcess();
    ApiProcess(const ApiProcess&) = delete;
    ApiProcess& operator=(const ApiProcess&) = delete;
    [[nodiscard]] unsigned short port() const { return static_cast<unsigned short>(port_); }
    [[nodiscard]] std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    [[nodiscard]] std::string base_url() const { return "http://" + address() + "/api/"; }
    [[nodiscard]] std::string social_signup_url() const { return "http://" + address() + "/spinwicket/api/signup_api.php"; }
    [[nodiscard]] std::filesystem::path log() const { return dir_ / "api.log"; }
    // Runs `wickspin-server admin ARGS...` on this backend's database; answers its exit status, and
    // what it printed in `output` when given.
    int Admin(const std::vector<std::string>& arguments, std::string* output = nullptr) const;

private:
    std::filesystem::path dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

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
    pid_t pid_ = -1;
    std::optional<int> exit_status_;
    std::filesystem::path dir_;
};

// Waits, on the client's own printed lines, until `text` shows (a minute at most); false if it did not.
bool Prints(ClientProcess& client, const std::string& text);

// One device playing online: its own thread, engine, preferences in memory and relay connection;
// its backend is at `api_base_url` when given.
class OnlineDevice {
public:
    OnlineDevice(const std::string& relay_url, const std::string& name, const std::string& api_base_url = {});
    ~OnlineDevice();
    OnlineDevice(const OnlineDevice&) = delete;
    OnlineDevice& operator=(const OnlineDevice&) = delete;

    template <class F> auto Run(F&& task) -> decltype(task()) { return thread_.Run(std::forward<F>(task)); }
    void Tick(double frame);

    // What the device shows, read on its thread.
    std::string Scene();
    std::string Label(const std::string& object_name); // text of the first label at or under the object
    bool Shown(const std::string& object_name);        // active in the hierarchy
    void Press(const std::string& button_name);

    // Sector of every spin this device has started, and of every ball it has scored (a spin that
    // another call restarted scores nothing), in order; and whether its wheel turned in the last frame.
    std::vector<int> spins;
    std::vector<int> scored;
    [[nodiscard]] bool Turning() const { return spinning_; }
    std::string verdict;

private:
    testsupport::DeviceThread thread_;
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<OnlineSession> session_;
    bool spinning_ = false;
};

// Advances every device frame by frame in lock-step, pacing game time (by default at about fifty
// times real time, so the relay's replies keep up) until `done` holds or `max_seconds` of game time
// pass.
bool AdvanceUntil(const std::vector<OnlineDevice*>& devices, const std::function<bool()>& done, double max_seconds,
                  std::chrono::milliseconds real_time_per_frame = std::chrono::milliseconds(1));
void Advance(const std::vector<OnlineDevice*>& devices, double seconds);

} // namespace wickspin::app::testing
