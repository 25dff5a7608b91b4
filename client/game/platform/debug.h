#pragma once

#include <string_view>

#include "client/engine/engine.h"

namespace wickspin::game {

// The game's log lines, at the information and error levels, in the device's engine log.
struct Debug {
    static void Log(std::string_view text) { engine::Engine::Current().log().Info(text); }
    static void LogError(std::string_view text) { engine::Engine::Current().log().Error(text); }
};

} // namespace wickspin::game
