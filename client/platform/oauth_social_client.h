#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "client/engine/log.h"
#include "client/game/platform/social_client.h"
#include "client/net/http/http_client.h"
#include "client/net/oauth/loopback_redirect.h"
#include "client/net/oauth/url_query.h"
#include "client/platform/browser.h"
#include "client/platform/social_protocol.h"

namespace wickspin::app {

// The social network as a desktop client reaches it: the login is an OAuth 2.0 authorization code
// flow with PKCE in the browser, coming back to a one-shot loopback listener (RFC 8252) whose
// `state` must match; the code is exchanged over HTTP(S) with libcurl, and the Graph API is called
// with the token as a bearer. Share and game request dialogs open in the browser and come back to
// a loopback listener of their own. The token lives in memory only. Pump() on the main thread
// delivers every callback.
class OAuthSocialClient final : public game::SocialClient {
public:
    OAuthSocialClient(SocialSettings settings, Browser& browser, engine::Log& log);
    ~OAuthSocialClient() override;
    OAuthSocialClient(const OAuthSocialClient&) = delete;
    OAuthSocialClient& operator=(const OAuthSocialClient&) = delete;

    void Initialise(std::function<void()> on_ready, std::function<void(bool)> on_hide) override;
    [[nodiscard]] bool IsLoggedIn() const override { return !token_.token.empty(); }
    void LogIn(const std::vector<std::string>& permissions, game::SocialCallback done) override;
    void LogOut() override { token_ = {}; }
    void GraphGet(const std::string& path, game::SocialCallback done) override;
    [[nodiscard]] game::SocialToken CurrentToken() const override { return token_; }
    void ShareLink(const game::SocialShare& share) override;
    void SendGameRequest(const game::SocialGameRequest& request) override;

    void Pump();
    // Browser flows still waiting for the browser to come back.
    [[nodiscard]] std::size_t open_flows() const { return flows_.size(); }

private:
    using Query = net::LoopbackRedirect::Query;
    // Opens a redirect listener and the page built from its redirect URI; `back` gets the query
    // (nothing: the page was left open too long), `failed` the reason when the page was never shown.
    void StartBrowserFlow(const std::function<std::string(const std::string& redirect_uri)>& page,
                          std::function<void(std::optional<Query>)> back, game::SocialCallback failed);
    void EndBrowserFlow(const net::LoopbackRedirect* flow);
    void Later(std::function<void()> call) { later_.push_back(std::move(call)); }
    void ExchangeCode(const std::string& code, const std::string& redirect_uri, const std::string& verifier,
                      game::SocialCallback done);
    void ReadIdentity(std::string access_token, game::SocialCallback done);
    void Dialog(const std::string& path, net::QueryFields fields, const char* what);

    SocialSettings settings_;
    Browser& browser_;
    engine::Log& log_;
    boost::asio::io_context io_;
    net::HttpClient http_;
    std::function<void(bool)> on_hide_;
    struct OpenFlow {
        std::shared_ptr<net::LoopbackRedirect> redirect;
        std::string page; // the URL the browser was asked to show
        game::SocialCallback failed;
    };
    void EndFailedFlows();
    std::vector<OpenFlow> flows_;
    std::deque<std::function<void()>> later_;
    game::SocialToken token_;
};

// A libcurl answer as the social protocol reads it.
ProviderAnswer ProviderAnswerOf(const net::HttpResult& answer);

} // namespace wickspin::app
