/*
 * Reactivates child 0 of the controller's second screen whenever this component is enabled;
 * without a controller, screen or child it does nothing.
 */
#include "client/game/menu/start_second_screen.h"

#include "client/game/menu/start_script_controller.h"

namespace wickspin::game {

void StartSecondScreen::OnEnable() {
    auto* controller = StartScriptController::instance.get();
    if (controller && controller->secondscreen && controller->secondscreen->childCount() > 0) {
        controller->secondscreen->GetChild(0).SetActive(true);
    }
}

} // namespace wickspin::game
