#pragma once

#include <filesystem>
#include <string>

namespace wickspin::app {

// Where the game's assets (audio/…) are: WICKSPIN_ASSETS when set; else the folder installed
// beside the executable (`installed_from_executable`, relative to the executable's own folder) when
// it exists, so an installed game runs from any working folder; else `source_assets`, the source
// tree's, for a game run from its build folder.
struct AssetPlaces {
    std::string from_environment;
    std::filesystem::path executable;
    std::filesystem::path installed_from_executable;
    std::filesystem::path source_assets;
};
std::filesystem::path FindAssetDir(const AssetPlaces& places);

// The asset folder of this process: its environment, its executable (/proc/self/exe) and the
// folders the build was configured with.
std::filesystem::path AssetDir();

} // namespace wickspin::app
