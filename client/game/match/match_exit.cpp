/*
 * Takes the player out of a match: LeaveMatchScene removes the kept objects, leaves the room and
 * loads the next scene, while QuitMatch first settles an undecided match as a loss. QuitMatch has
 * to finish with the wheel controller before leaving, since that destroys the root it hangs under.
 */
#include "client/game/match/match_exit.h"

#include <string>

#include "client/engine/engine.h"
#include "client/game/match/decision_rules.h"
#include "client/game/match/fortune_wheel_manager.h"
#include "client/game/match/game_scene.h"
#include "client/game/online/game_connection.h"
#include "client/game/online/login_manager.h"
#include "client/game/online/scene_names.h"
#include "client/game/platform/debug.h"
#include "client/game/platform/services.h"
#include "client/game/tournament/stage_winner_report.h"
#include "client/game/tournament/tournament_stage.h"

namespace wickspin::game {

void MatchExit::LeaveMatchScene() {
    // Either object may be absent, so a failed lookup is simply skipped.
    for (const char* kept : {kMatchRootName, kLobbyRootName}) {
        if (auto* object = engine().Find(kept)) engine().Destroy(*object);
    }
    if (engine().HasScene(kLoginScene)) {
        if (Network().InRoom()) Network().LeaveRoom(false);
        engine().LoadScene(kLoginScene);
    } else {
        // Practice without the menus: straight into the next match.
        engine().LoadScene(kGameScene);
    }
}

void MatchExit::QuitMatch() {
    auto* wheel = FortuneWheelManager::_instance.get();
    // A match already decided goes straight to leaving, so its result is not counted twice.
    if (wheel && !wheel->matchDecided()) {
        Debug::Log("the player left the match before it was decided");
        wheel->CountResult(false);
        wheel->EndMatch();
        const auto stage = CurrentTournamentStage();
        if (stage != TournamentStage::None) {
            auto* network = LoginManager::_instance.get();
            // A computer opponent has no device to report its own win.
            if (network && GameConnection::computermode == computer::computer) {
                StartStageWinnerReport(*network, stage, std::string(kComputerPlayerId));
            }
            MarkStageOver(stage);
        }
    }
    LeaveMatchScene();
}

} // namespace wickspin::game
