#include "client/app/client_options.h"

#include <cstdlib>

#include <toml++/toml.h>

namespace wickspin::app {

namespace {
std::filesystem::path XdgFolder(const char* variable, const char* fallback_under_home) {
    if (const char* xdg = std::getenv(variable); xdg && *xdg) return std::filesystem::path(xdg) / "wickspin";
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / fallback_under_home / "wickspin";
    return ".wickspin";
}
} // namespace

std::filesystem::path DefaultDataDir() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

std::filesystem::path DefaultConfigFile() { return XdgFolder("XDG_CONFIG_HOME", ".config") / "client.toml"; }

std::optional<std::string> ReadConfigFile(const std::filesystem::path& file, ClientOptions& options) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return std::nullopt;
    try {
        const auto table = toml::parse_file(file.string());
        options.relay_url = table["relay_url"].value_or(options.relay_url);
        options.starting_wallet = table["starting_wallet"].value_or(options.starting_wallet);
        options.api_base_url = table["ApiBaseUrl"].value_or(options.api_base_url);
        options.social_signup_url = table["SocialSignupUrl"].value_or(options.social_signup_url);
    } catch (const toml::parse_error& parse) {
        return "cannot read " + file.string() + ": " + std::string(parse.description());
    }
    return std::nullopt;
}

} // namespace wickspin::app
