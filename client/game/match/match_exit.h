#pragma once

#include "client/engine/component.h"

namespace wickspin::game {

// The ways out of a match: the result popup's control once it is decided, and the Quit the player
// confirms while it is still being played. The match objects kept alive for the match are removed,
// so the next match starts with a fresh wheel controller.
class MatchExit : public engine::Component {
public:
    void LeaveMatchScene();
    // The player gives up a match not yet decided: a loss on this device's record, and in a
    // tournament this player's stage is over. It leaves the room as closing the window would, so
    // the opponent's departure rules decide the rest; against the computer, whose win no departure
    // reports, this device reports it as after a lost match.
    void QuitMatch();
};

} // namespace wickspin::game
