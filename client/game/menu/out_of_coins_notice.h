#pragma once

#include "client/engine/component.h"
#include "client/engine/routine.h"
#include "client/game/menu/daily_gift.h"

namespace wickspin::game {

// The out-of-coins dialog's message: the 50 coins a random match needs, and when the next daily
// gift is due, asked each time the dialog shows.
class OutOfCoinsNotice : public engine::Component {
public:
    static constexpr const char* kNeeds = "A random match needs at least 50 coins.";
    void OnEnable() override;

private:
    engine::Routine Refresh();
    GiftStatus status_;
};

} // namespace wickspin::game
