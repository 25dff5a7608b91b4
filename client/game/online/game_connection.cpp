#include "client/game/online/game_connection.h"

namespace wickspin::game {

thread_local computer GameConnection::computermode = computer::None;

} // namespace wickspin::game
