#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace wickspin::app {

// What the player (or a script) asked for on the command line.
struct ClientOptions {
    bool headless = false;
    bool practice = true;
    std::optional<std::uint64_t> seed;
    double speed = 1;
    std::string name = "Player";
    std::filesystem::path data_dir;
    bool music = false;
};

// The folder for this device's preferences: $XDG_DATA_HOME/wickspin, else ~/.local/share/wickspin.
std::filesystem::path DefaultDataDir();

} // namespace wickspin::app
