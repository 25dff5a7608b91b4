#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/client/online_fixture.h"

namespace wickspin::app::testing {

// Frame lengths of two devices on clocks of different speeds, as two phones are: a spin that starts
// on both in the same frame ends on the fast one ten frames before it ends on the slow one.
inline constexpr double kFastFrame = 0.1;
inline constexpr double kSlowFrame = 0.08;

struct Clocked {
    OnlineDevice* device;
    double frame;
};

// Whether the device offers its spin button now.
bool SpinOffered(OnlineDevice& device);
// Which result panels the device shows: win, loss.
std::pair<bool, bool> PanelsShown(OnlineDevice& device);
int LegalBalls(OnlineDevice& device);
std::string RoomOf(OnlineDevice& device);
int Players(OnlineDevice& device);

// Pumps the devices' inboxes with their clocks standing still until `done` holds: what they wait
// for is on the network, and no wheel turns on meanwhile.
bool Settle(const std::vector<OnlineDevice*>& devices, const std::function<bool()>& done);

// Plays the match scene on both devices until `stop` holds, looked at after every frame of either.
// The batter asks for the next ball once the last one has settled on both devices, and the clocks
// stand still while a ball is on its way, so both turn the same balls, each at its own speed.
bool PlayUntil(Clocked a, Clocked b, const std::function<bool()>& stop, double max_seconds = 600);

// The waits below hold every clock while the relay answers and move it only for the game's own
// waits, so a slow relay never lets a lobby's thirty seconds run out.
// A device of a guest named `name` at the game mode screen, on the relay at `relay_url`.
std::unique_ptr<OnlineDevice> ConnectGuest(const std::string& relay_url, const std::string& name);
// Chooses the random match and waits until the device stands in its lobby; false if it did not.
bool ReachLobby(OnlineDevice& device, const std::vector<OnlineDevice*>& everyone);
// Both to the lobby, `first` before `second`; `second` (not the master client) starts the match;
// false if the two did not reach the match scene.
bool BeginMatch(OnlineDevice& first, OnlineDevice& second);
// The same, as a test's assertions.
void ToLobby(OnlineDevice& device, const std::vector<OnlineDevice*>& everyone);
void StartMatch(OnlineDevice& first, OnlineDevice& second);

} // namespace wickspin::app::testing
