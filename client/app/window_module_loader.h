#pragma once

#include <string>

#include "client/app/client_options.h"
#include "client/engine/engine.h"

namespace wickspin::app {

// RunWindow from the window module, which is loaded now (beside the executable in a build folder,
// in the library folder once installed). False, with the reason in `error`, when the module cannot
// be loaded or no window can be opened; nothing has run then.
bool RunWindowFromModule(engine::Engine& engine, const ClientOptions& options, std::string& error);

} // namespace wickspin::app
