#pragma once

#include "client/engine/engine.h"

namespace wickspin::game {

// Lays out "LoginScene": the opening screen with the connection status, the login choices, the game
// mode screen, the tournament screen, the sign-in, sign-up and password reset forms, and the
// dialogs (too few coins, shop, profile). Makes the network controller on first load.
void BuildLoginScene(engine::Engine& engine);

inline constexpr const char* kGameModeScreen = "GameModeScreen";
inline constexpr const char* kRandomMatchButton = "RandomMatchButton";
inline constexpr const char* kTryAgainButton = "TryAgain";
// Closes the status panel over the login choices (a match that could not be joined, say).
inline constexpr const char* kStatusBackButton = "StatusBack";
inline constexpr const char* kFacebookButton = "FacebookButton";
inline constexpr const char* kShareButton = "ShareButton";
inline constexpr const char* kGameRequestButton = "GameRequestButton";

} // namespace wickspin::game
