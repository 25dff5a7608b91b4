#pragma once

#include <memory>

#include "client/app/client_options.h"
#include "client/engine/engine.h"
#include "client/game/platform/credential_store.h"
#include "client/game/platform/random_source.h"
#include "client/platform/browser.h"
#include "client/platform/http_web_client.h"
#include "client/platform/oauth_social_client.h"
#include "client/platform/relay_multiplayer.h"
#include "client/platform/system_local_clock.h"

namespace wickspin::app {

// The game as players play it: the opening scene, the lobby and the match, with the room service on
// the relay.
class OnlineSession {
public:
    OnlineSession(engine::Engine& engine, const ClientOptions& options);
    ~OnlineSession();
    OnlineSession(const OnlineSession&) = delete;
    OnlineSession& operator=(const OnlineSession&) = delete;

private:
    RelayMultiplayer network_;
    game::SystemRandom random_;
    HttpWebClient web_;
    SystemLocalClock clock_;
    std::unique_ptr<game::CredentialStore> credentials_;
    std::unique_ptr<Browser> browser_; // outlives the social client, whose pages it may still be on
    std::unique_ptr<OAuthSocialClient> social_;
};

// The social client's settings from the player's options.
SocialSettings SocialSettingsOf(const ClientOptions& options);

} // namespace wickspin::app
