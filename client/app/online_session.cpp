#include "client/app/online_session.h"

#include "client/app/credential_stores.h"

#include "client/game/match/game_scene.h"
#include "client/game/match/static_string.h"
#include "client/game/menu/login_scene.h"
#include "client/game/online/menu_scene.h"
#include "client/game/online/scene_names.h"
#include "client/game/platform/services.h"

namespace wickspin::app {

OnlineSession::OnlineSession(engine::Engine& engine, const ClientOptions& options)
    : network_(net::RelayClientSettings{options.relay_url}), random_(options.seed) {
    credentials_ = OpenCredentialStore(options.data_dir, engine.log());
    game::CurrentServices() = game::Services{.multiplayer = &network_,
                                             .random = &random_,
                                             .credentials = credentials_.get(),
                                             .signed_in = !options.name.empty(),
                                             .web = &web_,
                                             .api_base_url = options.api_base_url,
                                             .social_signup_url = options.social_signup_url,
                                             .local_clock = &clock_};
    if (!options.name.empty()) {
        game::StaticString::playername = options.name;
        const auto& prefs = engine.prefs();
        game::StaticString::totalCoins = prefs.HasKey("Coins") ? prefs.GetInt("Coins") : options.starting_wallet;
    }
    engine.AddInboxPump([this] {
        network_.Pump();
        web_.Pump();
    });
    engine.RegisterScene(game::kLoginScene, game::BuildLoginScene);
    engine.RegisterScene(game::kMenuScene, game::BuildMenuScene);
    engine.RegisterScene(game::kGameScene, game::BuildGameScene);
    engine.LoadScene(game::kLoginScene);
}

OnlineSession::~OnlineSession() { game::CurrentServices() = game::Services{}; }

} // namespace wickspin::app
