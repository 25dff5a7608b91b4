#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/api/api_message.h"

namespace wickspin::api {

// Whether `text` is an origin as a browser sends it: http(s)://HOST or http(s)://HOST:PORT, no path.
bool is_web_origin(std::string_view text);

// The api's answers to pages of other origins (CORS): only the configured origins may call it
// from a browser, with GET and form POSTs carrying a bearer token; no cookies are involved, so no
// credentials are allowed. A request without an Origin, or of the api's own origin, needs nothing.
class Cors {
public:
    explicit Cors(std::vector<std::string> origins) : origins_(std::move(origins)) {}
    // The answer to a preflight (OPTIONS) from `origin`: 204 with what it may send, or 403 for an
    // origin not configured.
    [[nodiscard]] ApiResponse preflight(const std::string& origin) const;
    // Lets the page of `origin` (a request's Origin, possibly empty) read `response`, when that
    // origin is configured.
    void allow(const std::string& origin, ApiResponse& response) const;

private:
    [[nodiscard]] bool allowed(const std::string& origin) const;
    std::vector<std::string> origins_;
};

} // namespace wickspin::api
