#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace wickspin::app {

// What the player (or a script) asked for, from the command line over the client's config file.
struct ClientOptions {
    bool headless = false;
    bool practice = false;       // a match against the computer inside the client, no servers
    std::string mode;            // headless: "random" presses the random match on the game mode screen
    std::optional<std::uint64_t> seed;
    double speed = 1;
    std::string name;            // a player named here is signed in from the start
    std::filesystem::path data_dir;
    std::filesystem::path config_file;
    std::string relay_url = "ws://127.0.0.1:7350/relay";
    std::string api_base_url = "http://127.0.0.1:8080/api/";
    std::string social_signup_url = "http://127.0.0.1:8080/spinwicket/api/signup_api.php";
    // Headless: the account forms to fill, as a player would.
    std::string sign_up_name;
    std::string email;
    std::string password;
    int starting_wallet = 1000;  // the wallet of a player named on the command line, until one is stored
    bool music = false;
};

// The folder for this device's preferences: $XDG_DATA_HOME/wickspin, else ~/.local/share/wickspin.
std::filesystem::path DefaultDataDir();
// The client's config file: $XDG_CONFIG_HOME/wickspin/client.toml, else ~/.config/wickspin/client.toml.
std::filesystem::path DefaultConfigFile();
// Reads relay_url, ApiBaseUrl, SocialSignupUrl and starting_wallet from the config file into `options` where the file has them.
// A missing file is fine; a malformed one returns its error.
std::optional<std::string> ReadConfigFile(const std::filesystem::path& file, ClientOptions& options);

} // namespace wickspin::app
