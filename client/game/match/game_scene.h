#pragma once

#include "client/engine/engine.h"

namespace wickspin::game {

inline constexpr const char* kGameScene = "GameScene";
// Names of the match objects that stay alive after a match; removed by name when a match is left
// or a tournament stage panel opens: the match root (with the reference holder) and the wheel
// controller's object under it.
inline constexpr const char* kMatchRootName = "GameUIManager";
inline constexpr const char* kWheelControllerName = "Game Engine";
inline constexpr const char* kSpinButtonName = "SpinButton";
inline constexpr const char* kWheelName = "Wheel";

// Lays out the match scene: the wheel with its twelve sector labels and pointer, the spin button,
// the score, status and target lines, the names, the countdown, the row of ball markers with its
// template, and the result popup.
void BuildGameScene(engine::Engine& engine);

// Text drawn on the wheel for each sector, in sector order.
const char* SectorLabel(std::size_t sector);

} // namespace wickspin::game
