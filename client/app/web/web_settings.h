#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wickspin::app {

// What the page is told by its server (settings.json beside it): where the backend and the relay
// are, and the social network's public values. What it leaves out takes the defaults: the backend
// of the page's own origin.
struct WebSettings {
    std::string api_base_url = "/api/";
    std::string social_signup_url = "/spinwicket/api/signup_api.php";
    std::vector<std::string> relay_urls;
    int starting_wallet = 1000;
    std::string social_app_id;
    std::string social_dialog_url;
    std::string social_token_url;
    std::string social_graph_url;
    std::string share_link_url = "https://wickspin.example/";
    std::string share_picture_url = "https://wickspin.example/share.png";
};

// The settings in `json`; a member of the wrong kind, or text that is not JSON, is left at its
// default, with a line in `problems` for each.
WebSettings ParseWebSettings(std::string_view json, std::vector<std::string>& problems);

} // namespace wickspin::app
