#pragma once

#include "client/engine/component.h"
#include "client/engine/ref.h"
#include "client/game/platform/multiplayer.h"

namespace wickspin::game {

// The network controller: made once, kept alive for the whole run, and the owner of the room's
// remote calls. A second one (its scene loaded again) removes itself and the first keeps working.
class LoginManager : public engine::Component, public MultiplayerCallbacks {
public:
    static thread_local engine::Ref<LoginManager> _instance;

    // Sector index of the last spin received on this device.
    int RandomValue = 0;

    void Awake() override;
    void OnDestroy() override;

    // Draws a sector index and sends it to every player of the room.
    void RotatingBoard();
    // Receiver of "RotatingWheen": turns this device's wheel to the sector.
    void RotatingWheen(int value);
};

} // namespace wickspin::game
