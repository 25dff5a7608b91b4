#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace wickspin::api {

// What the backend needs of an HTTP request, taken off the wire by the session.
struct ApiRequest {
    std::string method; // "GET", "POST", ...
    std::string path;   // without the query
    std::string query;  // after '?', undecoded
    std::string content_type;
    std::string body;
    std::optional<std::string> bearer_token;
    std::string client_address;
    std::string origin;        // the Origin header a browser sends, or empty
    bool accepts_gzip = false; // Accept-Encoding names gzip
    std::string if_none_match; // the entity tag a cache holds
    // For the operator console, which signs in with a cookie and refuses cross-site forms.
    std::string cookie;     // the Cookie header
    std::string host;       // the Host header
    std::string fetch_site; // Sec-Fetch-Site ("same-origin", "cross-site", ...); empty when none
};

struct ApiResponse {
    unsigned status = 200;
    std::string content_type = "application/json";
    std::string body;
    std::optional<unsigned> retry_after_s;                      // set with 429, and with the 503 of a database away
    std::vector<std::pair<std::string, std::string>> headers{}; // more headers, in order (Set-Cookie, Location, ...)
    std::string cache_control = "no-store";
};

using Json = nlohmann::ordered_json;

inline ApiResponse json_response(const Json& answer, unsigned status = 200) {
    return {status, "application/json", answer.dump(-1, ' ', false, Json::error_handler_t::replace), std::nullopt};
}

// A refusal the peer can read: {"status":"0","message":...} with a 4xx or 5xx status.
inline ApiResponse refusal(unsigned status, const std::string& message) {
    return json_response(Json{{"status", "0"}, {"message", message}}, status);
}

} // namespace wickspin::api
