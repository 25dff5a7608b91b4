#pragma once

#include "client/engine/component.h"
#include "client/game/match/game_mode.h"

namespace wickspin::game {

// The lobby controller. Whether the opponent is the computer is read by the match from its first
// ball on, after the lobby is gone, so it is kept per device.
class GameConnection : public engine::Component {
public:
    static thread_local computer computermode;
};

} // namespace wickspin::game
