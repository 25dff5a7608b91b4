#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include <toml++/toml.h>

namespace wickspin::app {

// What the player (or a script) asked for, from the command line over the client's config file.
struct ClientOptions {
    bool headless = false;
    bool practice = false; // a match against the computer inside the client, no servers
    std::string mode;      // headless: "random" presses the random match on the game mode screen,
                           // "tournament" plays `tournament` from its browser to the end
    std::string tournament = "Asia Cup";
    std::optional<std::uint64_t> seed;
    double speed = 1;
    std::string name; // a player named here is signed in from the start
    std::filesystem::path data_dir;
    std::filesystem::path config_file;
    std::string relay_url = "ws://127.0.0.1:7350/relay";
    std::vector<std::string> relay_urls; // the relay nodes of a cluster; when given, these instead of relay_url
    std::string api_base_url = "http://127.0.0.1:8080/api/";
    std::string social_signup_url = "http://127.0.0.1:8080/spinwicket/api/signup_api.php";
    // Headless: the account forms to fill, as a player would.
    std::string sign_up_name;
    std::string email;
    std::string password;
    // The social network's application (public values only; a desktop client holds no secret).
    std::string social_app_id;
    std::string social_dialog_url = "https://www.facebook.com/v19.0";
    std::string social_token_url = "https://graph.facebook.com/v19.0/oauth/access_token";
    std::string social_graph_url = "https://graph.facebook.com/v19.0";
    std::vector<std::string> social_browser{"xdg-open"}; // the command that shows a page, the URL added last
    std::string share_link_url = "https://wickspin.example/";
    std::string share_picture_url = "https://wickspin.example/share.png";
    bool social_login = false;  // headless: log in with the social network, its consent given automatically
    int starting_wallet = 1000; // the wallet of a player named on the command line, until one is stored
    bool music = false;
};

// The folder for this device's preferences: $XDG_DATA_HOME/wickspin, else ~/.local/share/wickspin.
std::filesystem::path DefaultDataDir();
// The client's config file: $XDG_CONFIG_HOME/wickspin/client.toml, else ~/.config/wickspin/client.toml.
std::filesystem::path DefaultConfigFile();
// Reads relay_url, relay_urls, ApiBaseUrl, SocialSignupUrl, starting_wallet and the social settings (SocialAppId,
// SocialDialogUrl, SocialTokenUrl, SocialGraphUrl, SocialBrowser, ShareLinkUrl, SharePictureUrl) from
// the config file into `options` where the file has them.
// A missing file is fine; a malformed one returns its error.
std::optional<std::string> ReadConfigFile(const std::filesystem::path& file, ClientOptions& options);
// The same for a config file's parsed `table`; `file` names it in the error.
std::optional<std::string> ReadConfigTable(const toml::table& table, const std::string& file, ClientOptions& options);

// The password of --email and --sign-up, kept off the command line where `ps` shows it to every
// user: the first line of `in` when `from_stdin` (--password-stdin), else `environment`
// (WICKSPIN_PASSWORD, may be null) when no --password was `given`. Answers why it cannot, or nothing.
std::optional<std::string> TakePassword(ClientOptions& options, bool given, bool from_stdin, std::istream& in,
                                        const char* environment);

// The application id every stand-in provider started for this machine's demo and tests knows.
inline constexpr const char* kStandInAppId = "wickspin-local";
// Points the social settings at one provider base URL (the stand-in): its pages, token endpoint and
// Graph API all live under it. Without an application id set, the stand-in's own is used.
void UseSocialProvider(const std::string& base_url, ClientOptions& options);
// The social sign-up of the backend whose script folder is `api_base_url` (".../api/").
std::string SocialSignupUrlBeside(const std::string& api_base_url);

} // namespace wickspin::app
