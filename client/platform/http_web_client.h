#pragma once

#include "client/game/platform/web_client.h"
#include "client/net/http/http_client.h"

namespace wickspin::app {

// Backend requests on libcurl through the HTTP client; answers are delivered when the engine pumps
// it during the frame. The session token, once known, goes with every request.
class HttpWebClient final : public game::WebClient {
public:
    std::shared_ptr<game::WebRequest> Post(const std::string& url, const game::WebForm& form) override;
    std::shared_ptr<game::WebRequest> Get(const std::string& url) override;
    void SetSessionToken(std::string token) override { token_ = std::move(token); }
    void Pump() { http_.poll(); }

private:
    [[nodiscard]] std::optional<std::string> Token() const { return token_.empty() ? std::nullopt : std::optional(token_); }
    net::HttpClient http_;
    std::string token_;
};

} // namespace wickspin::app
