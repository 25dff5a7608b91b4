#pragma once

namespace wickspin::game {

inline constexpr const char* kLoginScene = "LoginScene";
inline constexpr const char* kMenuScene = "MenuScene";
// The lobby's kept-alive root (with the lobby controller), removed by name when its match is left,
// when a tournament stage panel opens and at logout.
inline constexpr const char* kLobbyRootName = "GameManager";

} // namespace wickspin::game
