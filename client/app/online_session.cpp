/*
 * Connects one engine to the services of online play and opens the login scene. The constructor
 * builds the services from the player's options, publishes pointers to them in
 * game::CurrentServices(), adds the pump that brings in their events, and loads the first scene
 * last, when all of this is in place. The destructor empties the shared record. The pump keeps
 * `this`, so the engine must not run it after the session is gone.
 */
#include "client/app/online_session.h"

#include "client/game/account/guest_sign_in.h"
#include "client/game/match/game_scene.h"
#include "client/game/match/static_string.h"
#include "client/game/menu/login_scene.h"
#include "client/game/online/menu_scene.h"
#include "client/game/online/scene_names.h"
#include "client/game/platform/services.h"
#include "client/platform/credential_stores.h"

namespace wickspin::app {

OnlineSession::OnlineSession(engine::Engine& engine, const ClientOptions& options)
    : network_(net::RelayClientSettings{.url = options.relay_url, .urls = options.relay_urls}), random_(options.seed) {
    credentials_ = OpenCredentialStore(options.data_dir, engine.log());
    if (options.social_login) {
        browser_ = std::make_unique<AutomaticConsentBrowser>();
    } else {
        browser_ = std::make_unique<SystemBrowser>(options.social_browser);
    }
    social_ = std::make_unique<OAuthSocialClient>(SocialSettingsOf(options), *browser_, engine.log());
    // Replaces the whole record, so fields not named here fall back to their defaults. The
    // pointers are borrowed: this session stays the owner.
    game::CurrentServices() = game::Services{.multiplayer = &network_,
                                             .random = &random_,
                                             .credentials = credentials_.get(),
                                             .web = &web_,
                                             .api_base_url = options.api_base_url,
                                             .social_signup_url = options.social_signup_url,
                                             .starting_wallet = options.starting_wallet,
                                             .social = social_.get(),
                                             .share_link_url = options.share_link_url,
                                             .share_picture_url = options.share_picture_url,
                                             .local_clock = &clock_};
    // A player named here plays as a guest from the start: no login choices.
    if (!options.name.empty()) game::SignInAsGuest(engine, options.name);
    engine.AddInboxPump([this] {
        network_.Pump();
        web_.Pump();
        social_->Pump();
    });
    engine.RegisterScene(game::kLoginScene, game::BuildLoginScene);
    engine.RegisterScene(game::kMenuScene, game::BuildMenuScene);
    engine.RegisterScene(game::kGameScene, game::BuildGameScene);
    engine.LoadScene(game::kLoginScene);
}

// The body runs before the members are destroyed, so the record never points at services already
// gone.
OnlineSession::~OnlineSession() { game::CurrentServices() = game::Services{}; }

// The values are matched to the fields by position, so their order must follow the declaration of
// SocialSettings.
SocialSettings SocialSettingsOf(const ClientOptions& options) {
    return SocialSettings{options.social_app_id, options.social_dialog_url, options.social_token_url, options.social_graph_url};
}

} // namespace wickspin::app
