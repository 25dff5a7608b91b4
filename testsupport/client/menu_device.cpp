/*
 * Opens the login scene on a device whose services already say signed in, with a fixed name and
 * coin total, and lets it settle for half a second of game time.
 */
#include "testsupport/client/menu_device.h"

#include "client/game/match/game_scene.h"
#include "client/game/match/static_string.h"
#include "client/game/menu/login_scene.h"
#include "client/game/online/menu_scene.h"
#include "client/game/online/scene_names.h"
#include "client/game/platform/services.h"

namespace wickspin::game {

MenuDevice::MenuDevice(std::shared_ptr<LocalRoomHub> shared, LocalClock* clock) : hub(std::move(shared)) {
    Run([this, clock] {
        network = &Keep(std::make_unique<LocalMultiplayer>(hub));
        CurrentServices() = Services{.multiplayer = network, .random = &random, .signed_in = true, .local_clock = clock};
        StaticString::playername = "Tester";
        StaticString::totalCoins = 500;
        engine().AddInboxPump([this] { network->Pump(); });
        OpenLoginScene();
        // This already runs on the device's thread, so the frames are ticked directly, about ten
        // of them.
        Tick(0.5);
    });
}

void MenuDevice::Tick(double seconds) {
    for (double t = 0; t < seconds; t += 0.05) engine().Tick(0.05);
}

} // namespace wickspin::game
