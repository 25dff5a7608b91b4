#pragma once

#include <string>
#include <vector>

#include "client/engine/component.h"
#include "client/game/match/game_mode.h"

namespace wickspin::game {

// The opening scene's controller. The mode the player chose and the league player list outlive the
// scene (the lobby and the match read them), so they are kept per device rather than per object.
class StartScriptController : public engine::Component {
public:
    static thread_local GameMode gameType;
    static thread_local std::vector<std::string> userid;
    static thread_local std::vector<std::string> Names;
};

} // namespace wickspin::game
