#pragma once

namespace wickspin::game {

inline constexpr const char* kLoginScene = "LoginScene";
inline constexpr const char* kMenuScene = "MenuScene";
// The lobby's kept-alive root, removed by name when its match is left.
inline constexpr const char* kLobbyRootName = "Lobby";

} // namespace wickspin::game
