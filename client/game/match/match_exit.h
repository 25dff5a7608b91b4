#pragma once

#include "client/engine/component.h"

namespace wickspin::game {

// The way out of a decided match: the result popup's control. The match objects kept alive for the
// match are removed, so the next match starts with a fresh wheel controller.
class MatchExit : public engine::Component {
public:
    void LeaveMatchScene();
};

} // namespace wickspin::game
