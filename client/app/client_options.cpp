#include "client/app/client_options.h"

#include <cstdlib>

namespace wickspin::app {

std::filesystem::path DefaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "wickspin";
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".local/share/wickspin";
    return ".wickspin";
}

} // namespace wickspin::app
