/*
 * Destroys the kept match and lobby roots, then loads the login scene, leaving any room first, or
 * reloads the match scene where no login scene exists.
 */
#include "client/game/match/match_exit.h"

#include "client/engine/engine.h"
#include "client/game/match/game_scene.h"
#include "client/game/online/scene_names.h"
#include "client/game/platform/services.h"

namespace wickspin::game {

void MatchExit::LeaveMatchScene() {
    for (const char* kept : {kMatchRootName, kLobbyRootName}) {
        // A root that is not found is skipped.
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

} // namespace wickspin::game
