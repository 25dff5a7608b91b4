/*
 * Refuses every request for a window with a fixed reason, leaving the engine untouched.
 */
#include "client/app/window_loop.h"

namespace wickspin::app {

bool RunWindow(engine::Engine& /*engine*/, const ClientOptions& /*options*/, std::string& error) {
    error = "this build has no window front-end";
    return false;
}

} // namespace wickspin::app
