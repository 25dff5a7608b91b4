#pragma once

#include "client/game/platform/web_client.h"
#include "client/platform/web/browser_http.h"

namespace wickspin::app {

// The game's backend requests through the page's fetch: form POST and GET, with the session token
// as a bearer once known. The engine pumps the answers during the frame.
class FetchWebClient final : public game::WebClient {
public:
    explicit FetchWebClient(BrowserHttp& http) : http_(http) {}
    std::shared_ptr<game::WebRequest> Post(const std::string& url, const game::WebForm& form) override;
    std::shared_ptr<game::WebRequest> Get(const std::string& url) override;
    void SetSessionToken(std::string token) override { token_ = std::move(token); }

private:
    BrowserHttp& http_;
    std::string token_;
};

} // namespace wickspin::app
