/*
 * Picks the folder the game reads its assets from. AssetDir gathers what this process knows into
 * an AssetPlaces, and FindAssetDir chooses from that alone, so tests can pass it made-up places.
 */
#include "client/app/asset_dir.h"

#include <cstdlib>
#include <system_error>

namespace wickspin::app {

std::filesystem::path FindAssetDir(const AssetPlaces& places) {
    if (!places.from_environment.empty()) return places.from_environment;
    if (!places.executable.empty()) {
        // From /opt/w/bin/wickspin, "../share/wickspin/assets" gives /opt/w/share/wickspin/assets,
        // the ".." folded away.
        const auto installed = (places.executable.parent_path() / places.installed_from_executable).lexically_normal();
        std::error_code error;
        if (std::filesystem::is_directory(installed, error)) return installed;
    }
    return places.source_assets;
}

std::filesystem::path AssetDir() {
    AssetPlaces places{{}, {}, WICKSPIN_INSTALLED_ASSET_DIR, WICKSPIN_SOURCE_ASSET_DIR};
    if (const char* assets = std::getenv("WICKSPIN_ASSETS"); assets && *assets) places.from_environment = assets;
    std::error_code error;
    // A failed read leaves this empty, which skips the installed folder.
    places.executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return FindAssetDir(places);
}

} // namespace wickspin::app
