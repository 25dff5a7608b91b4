/*
 * Reads the page's settings from JSON text over the defaults of WebSettings. Each member is
 * checked by itself, so a bad one adds a line to the problems and the others still take effect.
 * The caller gets usable settings back in every case.
 */
#include "client/app/web/web_settings.h"

#include <nlohmann/json.hpp>

namespace wickspin::app {

WebSettings ParseWebSettings(std::string_view text, std::vector<std::string>& problems) {
    WebSettings settings;
    // With exceptions turned off by the last argument, malformed text gives a discarded value,
    // which the next test catches.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        problems.emplace_back("the page's settings are not a JSON object; using the defaults");
        return settings;
    }
    // A missing key keeps the default silently; a null or a number is reported. An empty string is
    // a text and replaces the default.
    const auto text_of = [&](const char* key, std::string& into) {
        const auto it = json.find(key);
        if (it == json.end()) return;
        if (it->is_string()) {
            into = it->get<std::string>();
        } else {
            problems.push_back(std::string("the page's setting ") + key + " is not a text; left out");
        }
    };
    text_of("api_base_url", settings.api_base_url);
    text_of("social_signup_url", settings.social_signup_url);
    text_of("social_app_id", settings.social_app_id);
    text_of("social_dialog_url", settings.social_dialog_url);
    text_of("social_token_url", settings.social_token_url);
    text_of("social_graph_url", settings.social_graph_url);
    text_of("share_link_url", settings.share_link_url);
    text_of("share_picture_url", settings.share_picture_url);
    if (const auto it = json.find("starting_wallet"); it != json.end()) {
        // The range is checked as long long before narrowing to int, so 3000000000 is refused and
        // not wrapped. Both ends are allowed; 1000.0 is refused as it is not an integer.
        if (it->is_number_integer() && it->get<long long>() >= 0 && it->get<long long>() <= 1'000'000'000) {
            settings.starting_wallet = it->get<int>();
        } else {
            problems.emplace_back("the page's setting starting_wallet is not a number of coins; left out");
        }
    }
    if (const auto it = json.find("relay_urls"); it != json.end()) {
        if (it->is_array()) {
            for (const auto& url : *it) {
                // A bad entry drops only itself: two texts with a number between them give two
                // addresses, in order, and one problem.
                if (url.is_string()) {
                    settings.relay_urls.push_back(url.get<std::string>());
                } else {
                    problems.emplace_back("an entry of the page's relay_urls is not a text; left out");
                }
            }
        } else {
            problems.emplace_back("the page's setting relay_urls is not a list; left out");
        }
    }
    return settings;
}

} // namespace wickspin::app
