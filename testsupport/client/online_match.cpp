/*
 * Takes two guests from connection through the lobby to a played match, keeping waits for the
 * network apart from waits for game time. Settle ticks with zero-length frames while the relay
 * answers, and AdvanceUntil or PlayUntil moves the clocks. The small queries go through Run, so
 * that they read the game's global objects on the thread of the device asked. The usual order is
 * ConnectGuest for each device, then BeginMatch, then PlayUntil.
 */
#include "testsupport/client/online_match.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "client/game/match/score_manager.h"
#include "client/game/match/ui_manager.h"
#include "client/game/platform/services.h"

namespace wickspin::app::testing {

using namespace std::chrono_literals;

// Also false where there is no UIManager, so it can be asked in any scene.
bool SpinOffered(OnlineDevice& device) {
    return device.Run([] {
        auto* ui = game::UIManager::_instance.get();
        auto* button = ui ? ui->_playbutton.get() : nullptr;
        return button && button->gameObject().activeInHierarchy() && button->interactable;
    });
}

// Both are false while the popup itself is off, whatever the panels' own flags say.
std::pair<bool, bool> PanelsShown(OnlineDevice& device) {
    return device.Run([] {
        auto* ui = game::UIManager::_instance.get();
        if (!ui || !ui->winlosspop || !ui->winlosspop->activeSelf()) return std::pair{false, false};
        return std::pair{ui->PopupElement(game::UIManager::kWinPanel).activeSelf(),
                         ui->PopupElement(game::UIManager::kLossPanel).activeSelf()};
    });
}

int LegalBalls(OnlineDevice& device) {
    return device.Run([] { return game::ScoreManager::balls; });
}

std::string RoomOf(OnlineDevice& device) {
    return device.Run([] { return game::Network().RoomName(); });
}

int Players(OnlineDevice& device) {
    return device.Run([] { return static_cast<int>(game::Network().PlayerList().size()); });
}

// The limit is 30 seconds of real time, since game time does not move here. A condition that
// already holds returns true without a single tick.
bool Settle(const std::vector<OnlineDevice*>& devices, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        for (auto* device : devices) device->Tick(0);
        std::this_thread::sleep_for(200us);
    }
    return true;
}

// Only the first device's frames count towards `max_seconds`: at frames of 0.1 and 0.08, a limit
// of 600 allows about 6000 rounds, in which the second device plays 480 seconds. False means
// either that limit or a failed Settle.
bool PlayUntil(Clocked a, Clocked b, const std::function<bool()>& stop, double max_seconds) {
    const std::vector<OnlineDevice*> both{a.device, b.device};
    const auto same_balls = [&] { return a.device->spins.size() == b.device->spins.size(); };
    for (double t = 0; t < max_seconds; t += a.frame) {
        if (!a.device->Turning() && !b.device->Turning()) {
            for (auto* batter : both) {
                if (!SpinOffered(*batter)) continue;
                // The count before the press tells when the new ball has arrived: with 4 drawn,
                // both devices must show at least 5 before any clock moves.
                const auto drawn = batter->spins.size();
                batter->Press("SpinButton");
                if (!Settle(both, [&] { return a.device->spins.size() > drawn && b.device->spins.size() > drawn; })) return false;
                break;
            }
        }
        for (const auto& [device, frame] : {a, b}) {
            device->Tick(frame);
            if (stop()) return true;
        }
        // A ball may have reached only one device during its tick; the clocks wait here until the
        // other has it too.
        if (!same_balls() && !Settle(both, same_balls)) return false;
    }
    return false;
}

// Uses EXPECT because an ASSERT needs a function returning void; the device is therefore returned
// even when it failed to connect.
std::unique_ptr<OnlineDevice> ConnectGuest(const std::string& relay_url, const std::string& name) {
    auto device = std::make_unique<OnlineDevice>(relay_url, name);
    EXPECT_TRUE(Settle({device.get()}, [&] { return device->Shown("GameModeScreen"); })) << name << " never connected";
    EXPECT_EQ(device->Label("Status"), "Connected Successfully");
    return device;
}

// `everyone` must include `device`, and should include those already in the room, so that they go
// on handling messages meanwhile. The 0 ms pauses are for steps that wait on game time alone.
bool ReachLobby(OnlineDevice& device, const std::vector<OnlineDevice*>& everyone) {
    device.Press("RandomMatchButton");
    if (!Settle(everyone, [&] { return device.Run([] { return game::Network().InRoom(); }); })) return false;
    if (!AdvanceUntil(
            everyone, [&] { return device.Scene() == "MenuScene"; }, 5, 0ms))
        return false;
    // The player object is spawned a second after the lobby opens.
    AdvanceUntil(
        everyone, [] { return false; }, 1.1, 0ms);
    return Settle(everyone, [&] { return device.Label("MyPlayerPanel") != ""; });
}

bool BeginMatch(OnlineDevice& first, OnlineDevice& second) {
    const std::vector<OnlineDevice*> both{&first, &second};
    // The second device joins only once the first stands in its lobby, which fixes who is the
    // master client.
    if (!ReachLobby(first, both) || !ReachLobby(second, both)) return false;
    if (!Settle(both, [&] { return second.Shown("StartMatchButton"); })) return false;
    second.Press("StartMatchButton");
    return Settle(both, [&] { return first.Scene() == "GameScene" && second.Scene() == "GameScene"; });
}

// A failed ASSERT leaves only this helper, so the calling test runs on unless it checks for a
// fatal failure; StartMatch behaves alike.
void ToLobby(OnlineDevice& device, const std::vector<OnlineDevice*>& everyone) {
    ASSERT_TRUE(ReachLobby(device, everyone)) << "the lobby never opened";
}

void StartMatch(OnlineDevice& first, OnlineDevice& second) { ASSERT_TRUE(BeginMatch(first, second)) << "the match never began"; }

} // namespace wickspin::app::testing
