#include "client/game/match/match_exit.h"

#include "client/engine/engine.h"
#include "client/game/match/game_scene.h"
#include "client/game/platform/services.h"

namespace wickspin::game {

namespace {
constexpr const char* kMenusScene = "LoginScene";
} // namespace

void MatchExit::LeaveMatchScene() {
    if (auto* match = engine().Find(kMatchRootName)) engine().Destroy(*match);
    if (engine().HasScene(kMenusScene)) {
        if (Network().InRoom()) Network().LeaveRoom(false);
        engine().LoadScene(kMenusScene);
    } else {
        // Practice without the menus: straight into the next match.
        engine().LoadScene(kGameScene);
    }
}

} // namespace wickspin::game
