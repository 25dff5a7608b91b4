// For the start-time benchmark: the game with its window linked in, as it was before the window
// became a module. Only what the process loads at start differs from the game itself.
#include "client/app/window_loop.h"
#include "client/app/window_module_loader.h"

namespace wickspin::app {

bool RunWindowFromModule(engine::Engine& engine, const ClientOptions& options, std::string& error) {
    return RunWindow(engine, options, error);
}

} // namespace wickspin::app
