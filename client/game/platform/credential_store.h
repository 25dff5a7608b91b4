#pragma once

#include <string>

namespace wickspin::game {

// What the game remembers of a sign-in: the e-mail, the password and the session token the backend
// gave. A store may keep less: the browser's keeps no password, and its player is signed in again
// with the token alone.
inline constexpr const char* kRememberedEmail = "Email";
inline constexpr const char* kRememberedPassword = "Password";
inline constexpr const char* kRememberedSession = "SessionToken";

// The protected storage of the remembered sign-in.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    [[nodiscard]] virtual std::string Get(const std::string& key) const = 0;
    virtual void Set(const std::string& key, const std::string& value) = 0;
    virtual void Clear() = 0;
};

} // namespace wickspin::game
