#pragma once
// Test support: one device signed in under a name at the opening scene, its thread standing for the
// device, the room service inside the process.

#include <memory>

#include "client/engine/engine.h"
#include "client/game/platform/local_clock.h"
#include "client/game/platform/local_room.h"
#include "client/game/platform/random_source.h"
#include "testsupport/client/device_thread.h"

namespace wickspin::game {

struct MenuDevice {
    testsupport::DeviceThread thread;
    std::shared_ptr<LocalRoomHub> hub;
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<LocalMultiplayer> network;
    SystemRandom random{5};

    // `clock`, when given, is the device's calendar clock (it must outlive the device).
    explicit MenuDevice(std::shared_ptr<LocalRoomHub> shared, LocalClock* clock = nullptr);
    ~MenuDevice();
    MenuDevice(const MenuDevice&) = delete;
    MenuDevice& operator=(const MenuDevice&) = delete;

    void Tick(double seconds);
    bool Shown(const char* name) const;
};

} // namespace wickspin::game
