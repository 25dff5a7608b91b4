#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "client/engine/engine.h"
#include "client/game/match/game_mode.h"
#include "client/game/platform/local_room.h"
#include "client/game/platform/random_source.h"
#include "testsupport/client/device_thread.h"

namespace wickspin::game::testing {

// Hands out queued sector indexes, so a test chooses every ball the computer bowls.
class ScriptedRandom final : public RandomSource {
public:
    std::deque<int> next;
    int Range(int min, int max_exclusive) override {
        if (next.empty()) return min;
        const int value = next.front();
        next.pop_front();
        return value >= min && value < max_exclusive ? value : min;
    }
};

// One device: its own thread (so its per-device game record is its own), engine, room client and
// random source. Everything that touches the device runs on its thread through Run.
class Device {
public:
    Device(std::shared_ptr<LocalRoomHub> hub, std::string nickname);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    template <class F> auto Run(F&& task) -> decltype(task()) { return thread_.Run(std::forward<F>(task)); }
    void Tick(double seconds, double frame = kFrame);

    engine::Engine& engine() { return *engine_; }
    ScriptedRandom& random() { return *random_; }
    LocalMultiplayer& network() { return *network_; }

    static constexpr double kFrame = 0.05;

private:
    testsupport::DeviceThread thread_;
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<LocalMultiplayer> network_;
    std::unique_ptr<ScriptedRandom> random_;
};

// A match scene on one or two devices joined by a local room, with helpers to bowl chosen balls.
class MatchFixture {
public:
    // Two players: `players[0]` creates the room (the master client, who chases), then the other joins.
    explicit MatchFixture(int players, GameMode mode = GameMode::RandomMode);
    // Against the computer on one device.
    static std::unique_ptr<MatchFixture> AgainstComputer(GameMode mode = GameMode::RandomMode);

    Device& master() { return *devices_.front(); }
    Device& first_batter() { return *devices_.back(); }
    std::vector<std::unique_ptr<Device>>& devices() { return devices_; }

    // Advances every device by `seconds`, frame by frame in lock-step.
    void Advance(double seconds);
    // Until the countdown has ended and the first innings has begun (4 s and a frame).
    void PassCountdown();
    // Sends the spin for `sector` from `from` as the room service would, and plays it out.
    void Bowl(Device& from, int sector);
    void BowlAll(Device& from, const std::vector<int>& sectors);

private:
    MatchFixture() = default;
    void LoadMatch(GameMode mode, bool computer_opponent);
    std::shared_ptr<LocalRoomHub> hub_ = std::make_shared<LocalRoomHub>();
    std::vector<std::unique_ptr<Device>> devices_;
};

// What the result popup of the device shows; a popup with both panels or none fails the test.
enum class Verdict { Undecided, Won, Lost };
Verdict ShownVerdict(); // on the device's thread

// Sector indexes by what they score, for readable innings.
namespace sector {
inline constexpr int LegBye = 0, Six = 1, Two = 2, One = 3, Wide = 4, NoBall = 5, Four = 7, Three = 8, Dot = 10, Catch = 11;
}

} // namespace wickspin::game::testing
