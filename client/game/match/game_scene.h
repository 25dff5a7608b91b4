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
inline constexpr const char* kQuitButton = "QuitButton";
inline constexpr const char* kQuitDialogName = "QuitDialog";
inline constexpr const char* kConfirmQuitButton = "ConfirmQuitButton";

// Lays out the match scene: the wheel with its twelve sector labels and pointer, the spin button,
// the score, status and target lines, the names, the countdown, the row of ball markers with its
// template, the music and quit controls, the result popup, and the question Quit asks.
void BuildGameScene(engine::Engine& engine);

// Text drawn on the wheel for each sector, in sector order.
const char* SectorLabel(std::size_t sector);

} // namespace wickspin::game
