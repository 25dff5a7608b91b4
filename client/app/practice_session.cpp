#include "client/app/practice_session.h"

#include "client/game/match/game_scene.h"
#include "client/game/match/static_string.h"
#include "client/game/menu/start_script_controller.h"
#include "client/game/online/game_connection.h"
#include "client/game/online/login_manager.h"
#include "client/game/platform/services.h"

namespace wickspin::app {

PracticeSession::PracticeSession(engine::Engine& engine, const std::string& nickname, std::optional<std::uint64_t> seed)
    : random_(seed) {
    game::CurrentServices() = game::Services{.multiplayer = &network_, .random = &random_};
    // The room has this device alone, so nothing arrives but what it sent itself.
    engine.AddInboxPump([this] { network_.Pump(); }, [this] { return network_.HasReports(); });
    engine.RegisterScene(game::kGameScene, game::BuildGameScene);
    game::StaticString::playername = nickname;
    // The practice room is entered before the network controller listens: its connected and joined
    // steps (the sign-in, the league list from the backend, the lobby scene) belong to online play.
    network_.ConnectUsingSettings(nickname, "");
    network_.CreateRoom("Practice", game::RoomOptions{});
    network_.Pump();
    // The controller still sends and receives the spins.
    engine.CreateObject("LoginManager").AddComponent<game::LoginManager>();
    // Against the computer there is no stake.
    game::StartScriptController::gameType = game::GameMode::RandomMode;
    game::GameConnection::computermode = game::computer::computer;
    engine.LoadScene(game::kGameScene);
}

PracticeSession::~PracticeSession() { game::CurrentServices() = game::Services{}; }

} // namespace wickspin::app
