#include "client/app/window_module_loader.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include <dlfcn.h>

namespace wickspin::app {

namespace {

using RunWindowEntry = bool (*)(engine::Engine&, const ClientOptions&, std::string&);
constexpr const char* module_file = "wickspin-window.so";

// Where the module may be: beside the executable (a build folder), then in the installed layout.
std::vector<std::filesystem::path> module_places() {
    std::error_code failed;
    const auto bin = std::filesystem::read_symlink("/proc/self/exe", failed).parent_path();
    if (failed) return {};
    return {bin / module_file, (bin / WICKSPIN_WINDOW_MODULE_FROM_BINDIR / module_file).lexically_normal()};
}

} // namespace

bool RunWindowFromModule(engine::Engine& engine, const ClientOptions& options, std::string& error) {
    std::string reasons;
    for (const auto& place : module_places()) {
        if (!std::filesystem::exists(place)) continue;
        // Kept loaded to the end of the process: SDL's threads and handlers may outlive the window.
        void* module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            reasons += std::string(reasons.empty() ? "" : "; ") + dlerror();
            continue;
        }
        auto* entry = reinterpret_cast<RunWindowEntry>(dlsym(module, "wickspin_run_window"));
        if (!entry) {
            error = place.string() + " has no window entry";
            return false;
        }
        return entry(engine, options, error);
    }
    error = reasons.empty() ? std::string("no ") + module_file + " beside the game or in its library folder" : reasons;
    return false;
}

} // namespace wickspin::app
