#pragma once
// Test support: one device signed in under a name at the opening scene, its thread standing for the
// device, the room service inside the process.

#include <memory>

#include "client/engine/engine.h"
#include "client/game/platform/local_clock.h"
#include "client/game/platform/local_room.h"
#include "client/game/platform/random_source.h"
#include "testsupport/client/test_device.h"

namespace wickspin::game {

struct MenuDevice : testsupport::TestDevice {
    std::shared_ptr<LocalRoomHub> hub;
    LocalMultiplayer* network = nullptr;
    SystemRandom random{5};

    // `clock`, when given, is the device's calendar clock (it must outlive the device).
    explicit MenuDevice(std::shared_ptr<LocalRoomHub> shared, LocalClock* clock = nullptr);
    ~MenuDevice() { Close(); }

    // On the device's thread.
    void Tick(double seconds);
};

} // namespace wickspin::game
