#pragma once

#include <functional>

namespace wickspin::game {

// Where the result popup's ways on lead: the semifinal and the final schedule panels. Whoever builds
// those panels binds them, on the device's own thread; a way on that is not bound only says so in
// the log.
struct StageWaysOn {
    std::function<void()> to_semifinal;
    std::function<void()> to_final;
};

// This device's ways on.
StageWaysOn& BoundStageWaysOn();

void GoOnToSemifinalStage();
void GoOnToFinalStage();

} // namespace wickspin::game
