#pragma once

namespace wickspin::game {

enum class GameMode { None = 0, RandomMode = 1, TournamentMode = 2 };
enum class LoginTypes { None = 0, Facebook = 1, Guest = 2 };
// Whether the opponent of the match is the computer.
enum class computer { None = 0, computer = 1 };

} // namespace wickspin::game
