#include "client/game/menu/start_script_controller.h"

namespace wickspin::game {

thread_local GameMode StartScriptController::gameType = GameMode::None;
thread_local std::vector<std::string> StartScriptController::userid;
thread_local std::vector<std::string> StartScriptController::Names;

} // namespace wickspin::game
