#pragma once

#include <string>

#include "client/app/client_options.h"
#include "client/engine/engine.h"

namespace wickspin::app {

// Opens the game window and runs frames until the player closes it. Returns false, with the reason
// in `error`, when no window can be opened (no display); nothing has run then.
bool RunWindow(engine::Engine& engine, const ClientOptions& options, std::string& error);

} // namespace wickspin::app
