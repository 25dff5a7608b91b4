#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/engine/engine.h"
#include "testsupport/client/device_thread.h"

namespace wickspin::testsupport {

// One simulated device of a test: a thread of its own (the game's per-device record is
// thread_local, so each device has its own), its engine, and the parts its services point at.
// Everything that touches the device runs on its thread through Run. The devices of the tests (of
// a match, of the menus, of the account and tournament screens, of the online client) are this
// with their own services and scenes.
class TestDevice {
public:
    static constexpr double kFrame = 0.05;

    // Makes the engine on the device's thread, its log kept off the console.
    explicit TestDevice(engine::EngineSettings settings = {});
    ~TestDevice();
    TestDevice(const TestDevice&) = delete;
    TestDevice& operator=(const TestDevice&) = delete;

    template <class F> auto Run(F&& task) -> decltype(task()) { return thread_.Run(std::forward<F>(task)); }

    // Keeps `part` (a room client, a credential store: what the device's services point at) as long
    // as the device; released on its thread after the engine, the last kept first.
    template <class T> T& Keep(std::unique_ptr<T> part) {
        T& kept = *part;
        kept_.push_back(std::shared_ptr<T>(std::move(part)));
        return kept;
    }
    // On the device's thread: the engine goes, then the kept parts, then the device's services. A
    // device whose own members the engine uses calls it first in its destructor; it runs once.
    void Close();

    // On the device's thread: registers the game's scenes (login, menu, match) and opens the login
    // scene, as the game starts.
    void OpenLoginScene();

    engine::Engine& engine() { return *engine_; }
    const engine::Engine& engine() const { return *engine_; }

    // These run on the device's thread (inside Run). `seconds` of game time in frames of `frame`,
    // whole frames up to the time.
    void TickFrames(double seconds, double frame = kFrame);
    // The object of `path`: the first object of its first name, then children by name ("A/B/C");
    // under `from` when given, the path starting with a child of it.
    engine::GameObject* Find(const std::string& path, engine::GameObject* from = nullptr) const;
    // Whether the object is active in the hierarchy.
    bool Shown(const std::string& path) const;
    // The text of the first label at or under the object ("<none>" without one).
    std::string Label(const std::string& path) const;

private:
    DeviceThread thread_;
    std::unique_ptr<engine::Engine> engine_;
    std::vector<std::shared_ptr<void>> kept_;
    bool closed_ = false;
};

} // namespace wickspin::testsupport
