#pragma once

#include <string>

#include "client/engine/ref.h"
#include "client/engine/routine.h"

namespace wickspin::game {

enum class SignInKind { Form, Automatic };

// The login request and what follows it: the game record filled from the answer, then on success the
// two-step loader, the game mode screen and the nickname. The form also remembers the credentials
// and shows "User doesn't exist"; an automatic sign-in that fails shows the login choices.
engine::Routine SignIn(std::string email, std::string password, SignInKind kind);
// The remembered sign-in by its session token, which the backend checks (GET session), then as a
// sign-in. A token the backend refuses is forgotten, and the remembered password, where the device
// keeps one, signs in instead; without one the login choices show.
engine::Routine ResumeSignIn(std::string token, std::string email, std::string password);

// Shows a loader with `text` on its child 0, or a warning dialog with `text` on its child 1.
void ShowLoader(const engine::Ref<engine::GameObject>& loader, const std::string& text);
void ShowWarning(const engine::Ref<engine::GameObject>& warning, const std::string& text);
void Hide(const engine::Ref<engine::GameObject>& object);
void Show(const engine::Ref<engine::GameObject>& object);

} // namespace wickspin::game
