#pragma once

#include "client/app/web/web_game.h"

namespace wickspin::app {

// What the page lets a script read of the game, for the browser tests and the figures (the page's
// `wickspin` object): whether an object is shown, what a label says, where an object is on the
// page, and the frames' work. It reads only; it never changes the game.
void InspectGame(WebGame& game);

} // namespace wickspin::app
