#pragma once

#include <cstdint>
#include <string>

#include "client/engine/ref.h"
#include "client/engine/routine.h"
#include "client/game/platform/credential_store.h"

namespace wickspin::game {

enum class SignInKind { Form, Automatic };

// The login request (or the device's sign-in by its token) and what follows it: the game record
// filled from the answer, then on success the device token remembered, the two-step loader, the
// game mode screen and the nickname. The sign-in sends the e-mail and the password (the form; or,
// once, a device that remembered a password before device tokens), or the automatic sign-in the
// device token this device remembers. The form also remembers the e-mail and shows "User doesn't
// exist"; an automatic sign-in that fails shows the login choices.
// (Plain text parameters: GCC 12 destroys twice a braced aggregate made in a co_await expression.)
engine::Routine SignIn(std::string email, std::string password, std::string device_token, SignInKind kind);

// The remembered sign-in of an older game by its session token, which the backend checks (GET
// session), then as a sign-in. A token the backend refuses is forgotten, and a remembered password,
// where an older game kept one, signs in instead; without one the login choices show.
engine::Routine ResumeSignIn(std::string token, std::string email, std::string password);

// What a form says while the backend limits it, from the seconds it gives:
// "Too many attempts. Try again in 12 minutes."
std::string TryAgainMessage(std::int64_t seconds);

// The player's logout reaches the backend, which ends this device's session and device token; it
// is sent and left to finish on its own, and nothing of it is shown.
void EndBackendSession();

// Shows a loader with `text` on its child 0, or a warning dialog with `text` on its child 1.
void ShowLoader(const engine::Ref<engine::GameObject>& loader, const std::string& text);
void ShowWarning(const engine::Ref<engine::GameObject>& warning, const std::string& text);
void Hide(const engine::Ref<engine::GameObject>& object);
void Show(const engine::Ref<engine::GameObject>& object);

} // namespace wickspin::game
