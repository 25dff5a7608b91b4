#pragma once

#include <cassert>

#include "client/game/platform/multiplayer.h"
#include "client/game/platform/random_source.h"

namespace wickspin::game {

// The platform services of the device whose thread is running: set up by the app (or a test)
// before the first scene loads.
struct Services {
    Multiplayer* multiplayer = nullptr;
    RandomSource* random = nullptr;
};

Services& CurrentServices();

inline Multiplayer& Network() {
    assert(CurrentServices().multiplayer && "no multiplayer service set for this device");
    return *CurrentServices().multiplayer;
}

inline RandomSource& Random() {
    assert(CurrentServices().random && "no random source set for this device");
    return *CurrentServices().random;
}

} // namespace wickspin::game
