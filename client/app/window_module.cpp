// The entry of the window module (wickspin-window.so): the game opens it only to show a window, so
// a headless run never loads SDL and the seventy-odd shared libraries SDL's image, sound and font
// libraries bring. The engine and the game stay in the executable, which exports the engine to it.
#include "client/app/window_loop.h"

extern "C" bool wickspin_run_window(wickspin::engine::Engine& engine, const wickspin::app::ClientOptions& options,
                                    std::string& error) {
    return wickspin::app::RunWindow(engine, options, error);
}
