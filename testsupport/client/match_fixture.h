#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "client/engine/engine.h"
#include "client/game/match/game_mode.h"
#include "client/game/platform/local_room.h"
#include "client/game/platform/random_source.h"
#include "testsupport/client/test_device.h"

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

// One device of a match: a test device with a room client on the local hub, a scripted random
// source and a LoginManager, connected under its nickname.
class Device : public testsupport::TestDevice {
public:
    Device(std::shared_ptr<LocalRoomHub> hub, std::string nickname);

    void Tick(double seconds, double frame = kFrame);

    ScriptedRandom& random() { return *random_; }
    LocalMultiplayer& network() { return *network_; }

private:
    LocalMultiplayer* network_ = nullptr;
    ScriptedRandom* random_ = nullptr;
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
