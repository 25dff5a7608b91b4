#pragma once

#include <functional>

#include "client/engine/engine.h"

namespace wickspin::game {

// A centred card with a title, a message and a close button, hidden until something shows it.
// Closing hides a dialog shown in place and removes a copy made from it as a template.
engine::GameObject& MakeDialog(engine::Engine& engine, engine::GameObject& parent, const char* name, const char* title,
                               const char* message);

// The shop dialog template: the wallet, the daily gift and its claim button, the coin packs.
engine::GameObject& MakeShopDialog(engine::Engine& engine, engine::GameObject& parent);

// The out-of-coins dialog, shown in place: the 50-coin need, when the next gift is due, and a
// button that runs `open_shop` after closing the dialog.
engine::GameObject& MakeOutOfCoinsDialog(engine::Engine& engine, engine::GameObject& parent, std::function<void()> open_shop);

// The profile panel template: name, matches played, wins, losses, coins, earnings, and the logout.
engine::GameObject& MakeProfileDialog(engine::Engine& engine, engine::GameObject& parent);

} // namespace wickspin::game
