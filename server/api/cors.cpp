/*
 * Decides which pages on other origins may call the api from a browser, by exact match against a
 * configured list; preflight answers the browser's advance question, and allow marks the answers
 * themselves.
 */
#include "server/api/cors.h"

#include <algorithm>
#include <regex>

namespace wickspin::api {

bool is_web_origin(std::string_view text) {
    // Static, so the pattern is compiled once. A path or a trailing slash fails the match.
    static const std::regex origin(R"re(^https?://([A-Za-z0-9.-]+|\[[0-9A-Fa-f:.]+\])(:[0-9]{1,5})?$)re");
    return std::regex_match(text.begin(), text.end(), origin);
}

bool Cors::allowed(const std::string& origin) const {
    return !origin.empty() && std::find(origins_.begin(), origins_.end(), origin) != origins_.end();
}

ApiResponse Cors::preflight(const std::string& origin) const {
    if (!allowed(origin)) return refusal(403, "This origin may not call the api from a browser");
    // The origin itself is allowed where every answer is (Router::dispatch).
    ApiResponse response{204, "text/plain", "", std::nullopt};
    response.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST");
    response.headers.emplace_back("Access-Control-Allow-Headers", "Authorization, Content-Type");
    response.headers.emplace_back("Access-Control-Max-Age", "600");
    return response;
}

void Cors::allow(const std::string& origin, ApiResponse& response) const {
    if (origin.empty()) return;
    // The answer differs by origin, so caches keep one per origin.
    response.headers.emplace_back("Vary", "Origin");
    // Vary is already set for unlisted origins too: otherwise a cache could hand their answer,
    // which lacks the allow header, to a listed one.
    if (!allowed(origin)) return;
    response.headers.emplace_back("Access-Control-Allow-Origin", origin);
}

} // namespace wickspin::api
