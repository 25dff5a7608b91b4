#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "client/engine/log.h"
#include "client/game/platform/social_client.h"
#include "client/platform/social_protocol.h"
#include "client/platform/web/browser_http.h"

namespace wickspin::app {

// The social network as the page reaches it: the login is the browser's redirect flow (OAuth 2.0
// authorization code with PKCE) in a window of its own, whose redirect comes back to the page's
// return page (oauth_return.html beside it), which hands the answer to the game's page and closes;
// the page itself stays, so the game goes on where it was. The code is exchanged and the Graph API
// called with the page's fetch. Share and game request dialogs open the same way. The token lives
// in memory only. Pump() on the main thread delivers every callback.
class BrowserSocialClient final : public game::SocialClient {
public:
    BrowserSocialClient(SocialSettings settings, BrowserHttp& http, engine::Log& log);
    ~BrowserSocialClient() override;
    BrowserSocialClient(const BrowserSocialClient&) = delete;
    BrowserSocialClient& operator=(const BrowserSocialClient&) = delete;

    void Initialise(std::function<void()> on_ready, std::function<void(bool)> on_hide) override;
    [[nodiscard]] bool IsLoggedIn() const override { return !token_.token.empty(); }
    void LogIn(const std::vector<std::string>& permissions, game::SocialCallback done) override;
    void LogOut() override { token_ = {}; }
    void GraphGet(const std::string& path, game::SocialCallback done) override;
    [[nodiscard]] game::SocialToken CurrentToken() const override { return token_; }
    void ShareLink(const game::SocialShare& share) override;
    void SendGameRequest(const game::SocialGameRequest& request) override;

    void Pump();
    // The page's side: the window of flow `id` came back with `query`, or without (closed, timed out).
    void CameBack(int id, std::optional<std::string> query);

private:
    using Back = std::function<void(std::optional<std::map<std::string, std::string>>)>;
    // Opens `page` in a window of its own (with the PKCE challenge of `verifier` when given); `back`
    // gets the query its redirect brought, nothing when the window closed without one.
    void OpenWindow(const std::string& page, const std::string& verifier, Back back,
                    const std::function<void(std::string)>& failed);
    void Later(std::function<void()> call) { later_.push_back(std::move(call)); }
    void ReadIdentity(std::string access_token, game::SocialCallback done);
    void Dialog(const std::string& path, std::vector<std::pair<std::string, std::string>> fields, const char* what);

    SocialSettings settings_;
    BrowserHttp& http_;
    engine::Log& log_;
    std::function<void(bool)> on_hide_;
    int next_flow_ = 1;
    std::map<int, Back> flows_;
    std::deque<std::function<void()>> later_;
    game::SocialToken token_;
};

} // namespace wickspin::app
