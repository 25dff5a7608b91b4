/*
 * Keeps one pair of stage callbacks per thread and runs the requested one, or logs a line when it
 * is empty.
 */
#include "client/game/tournament/stage_way_on.h"

#include "client/game/platform/debug.h"

namespace wickspin::game {

StageWaysOn& BoundStageWaysOn() {
    // Built on a thread's first call, with both callbacks empty until someone binds them.
    thread_local StageWaysOn ways;
    return ways;
}

void GoOnToSemifinalStage() {
    if (const auto& open = BoundStageWaysOn().to_semifinal) {
        open();
        return;
    }
    Debug::Log("the way on to the semifinal stage leads nowhere yet");
}

void GoOnToFinalStage() {
    if (const auto& open = BoundStageWaysOn().to_final) {
        open();
        return;
    }
    Debug::Log("the way on to the final leads nowhere yet");
}

} // namespace wickspin::game
