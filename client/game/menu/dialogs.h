#pragma once

#include "client/engine/engine.h"

namespace wickspin::game {

// A centred card with a title, a message and a close button, hidden until something shows it.
// Closing hides a dialog shown in place and removes a copy made from it as a template.
engine::GameObject& MakeDialog(engine::Engine& engine, engine::GameObject& parent, const char* name, const char* title,
                               const char* message);

// The profile panel template: name, matches played, wins, losses, coins, earnings, and the logout.
engine::GameObject& MakeProfileDialog(engine::Engine& engine, engine::GameObject& parent);

} // namespace wickspin::game
