#pragma once

#include "client/engine/geometry.h"

namespace wickspin::game::palette {

// The colours every scene of the game is drawn in.
inline constexpr engine::Color kWhite{255, 255, 255, 255};
inline constexpr engine::Color kGold{255, 214, 90, 255};
inline constexpr engine::Color kRed{214, 64, 52, 255};   // the controls that start things
inline constexpr engine::Color kBlue{52, 110, 190, 255}; // the other controls
inline constexpr engine::Color kGrey{120, 120, 120, 255};
inline constexpr engine::Color kInk{40, 40, 40, 255};
inline constexpr engine::Color kCard{250, 246, 232, 255};
inline constexpr engine::Color kBackdrop{16, 58, 38, 255};
inline constexpr engine::Color kField{22, 92, 52, 255};
inline constexpr engine::Color kPanel{10, 40, 24, 230};
inline constexpr engine::Color kFaint{110, 110, 110, 255};  // secondary text on a card
inline constexpr engine::Color kDimTab{190, 190, 190, 255}; // a tab not chosen

} // namespace wickspin::game::palette
