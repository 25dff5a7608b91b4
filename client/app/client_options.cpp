/*
 * Works out the client's folders and fills a ClientOptions from a TOML table, a provider base URL
 * and a password source. A key the table lacks keeps the value already in the struct, so its
 * initializers act as the defaults. Functions that can refuse return the error text, and an empty
 * optional means success. At startup the file is read into a separate struct and merged under the
 * command line, then the provider shortcut is applied, and the password is settled last.
 */
#include "client/app/client_options.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace wickspin::app {

namespace {
// An empty variable counts as unset. With HOME=/home/ann and no XDG_DATA_HOME, the data folder is
// /home/ann/.local/share/wickspin; with neither set, the result is relative to the working
// directory.
std::filesystem::path XdgFolder(const char* variable, const char* fallback_under_home) {
    if (const char* xdg = std::getenv(variable); xdg && *xdg) return std::filesystem::path(xdg) / "wickspin";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / fallback_under_home / "wickspin";
    return ".wickspin";
}
} // namespace

std::filesystem::path DefaultDataDir() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

std::filesystem::path DefaultConfigFile() { return XdgFolder("XDG_CONFIG_HOME", ".config") / "client.toml"; }

std::optional<std::string> ReadConfigFile(const std::filesystem::path& file, ClientOptions& options) {
    std::error_code error;
    // The error_code overload does not throw; a path whose status cannot be read yields false and
    // is treated like a missing file.
    if (!std::filesystem::exists(file, error)) return std::nullopt;
    try {
        return ReadConfigTable(toml::parse_file(file.string()), file.string(), options);
    } catch (const toml::parse_error& parse) {
        return "cannot read " + file.string() + ": " + std::string(parse.description());
    }
}

// Keys are stored one after another, so an error return leaves the earlier ones already written:
// pass a struct that can be dropped on error, as main does. A plain text key of another type, such
// as relay_url = 5, keeps the old value without an error.
std::optional<std::string> ReadConfigTable(const toml::table& table, const std::string& file, ClientOptions& options) {
    options.relay_url = table["relay_url"].value_or(options.relay_url);
    if (const auto* nodes = table["relay_urls"].node()) {
        const auto* list = nodes->as_array();
        if (!list) return "cannot read " + file + ": relay_urls must be a list of ws://HOST:PORT/PATH texts";
        options.relay_urls.clear();
        for (const auto& node : *list) {
            const auto url = node.value<std::string>();
            if (!url) return "cannot read " + file + ": relay_urls must be a list of ws://HOST:PORT/PATH texts";
            options.relay_urls.push_back(*url);
        }
    }
    // toml++ converts a float beyond int64's range with undefined behaviour: such a wallet is not read.
    const auto* wallet_float = table["starting_wallet"].as_floating_point();
    // Infinity fails this comparison, and so does NaN, since comparisons with it are false. An
    // integer has no floating-point node and goes straight on to value_or, which keeps the old
    // wallet when an int cannot hold the number.
    if (!wallet_float || std::abs(wallet_float->get()) <= std::numeric_limits<int>::max()) {
        options.starting_wallet = table["starting_wallet"].value_or(options.starting_wallet);
    }
    options.api_base_url = table["ApiBaseUrl"].value_or(options.api_base_url);
    options.social_signup_url = table["SocialSignupUrl"].value_or(options.social_signup_url);
    options.social_app_id = table["SocialAppId"].value_or(options.social_app_id);
    options.social_dialog_url = table["SocialDialogUrl"].value_or(options.social_dialog_url);
    options.social_token_url = table["SocialTokenUrl"].value_or(options.social_token_url);
    options.social_graph_url = table["SocialGraphUrl"].value_or(options.social_graph_url);
    options.share_link_url = table["ShareLinkUrl"].value_or(options.share_link_url);
    options.share_picture_url = table["SharePictureUrl"].value_or(options.share_picture_url);
    if (const auto* browser = table["SocialBrowser"].as_array()) {
        options.social_browser.clear();
        for (const auto& word : *browser) {
            const auto text = word.value<std::string>();
            if (!text) return "cannot read " + file + ": SocialBrowser must be a list of texts";
            options.social_browser.push_back(*text);
        }
    } else if (const auto command = table["SocialBrowser"].value<std::string>()) {
        // A single text becomes one word of the command, spaces included; arguments need the list
        // form.
        options.social_browser = {*command};
    }
    return std::nullopt;
}

void UseSocialProvider(const std::string& base_url, ClientOptions& options) {
    std::string base = base_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    options.social_dialog_url = base;
    options.social_token_url = base + "/oauth/access_token";
    options.social_graph_url = base;
    if (options.social_app_id.empty()) options.social_app_id = kStandInAppId;
}

std::string SocialSignupUrlBeside(const std::string& api_base_url) {
    const auto scheme = api_base_url.find("://");
    const auto path = api_base_url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    return api_base_url.substr(0, path) + "/spinwicket/api/signup_api.php";
}

std::optional<std::string> TakePassword(ClientOptions& options, bool given, bool from_stdin, std::istream& in,
                                        const char* environment) {
    if (from_stdin) {
        if (given) return "--password and --password-stdin are one password: give one of them";
        std::string line;
        // Only input with no characters at all fails here; a bare newline is read as an empty
        // password.
        if (!std::getline(in, line)) return "--password-stdin: standard input holds no line";
        if (!line.empty() && line.back() == '\r') line.pop_back();
        options.password = line;
        return std::nullopt;
    }
    if (!given && environment && *environment) options.password = environment;
    return std::nullopt;
}

} // namespace wickspin::app
