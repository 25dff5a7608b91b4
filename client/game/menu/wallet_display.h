#pragma once

#include <cstdint>

namespace wickspin::game {

// Makes `coins` the device's wallet: the game record, the stored "Coins" and every coin label on
// screen (game mode screen, tournament screen, lobby).
void ShowWallet(std::int64_t coins);

} // namespace wickspin::game
