#include "client/game/platform/services.h"

namespace wickspin::game {

Services& CurrentServices() {
    // Each device of a test process runs on its own thread with its own services.
    thread_local Services services;
    return services;
}

} // namespace wickspin::game
