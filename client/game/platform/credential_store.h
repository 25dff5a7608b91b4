#pragma once

#include <string>

namespace wickspin::game {

// What the game remembers of a sign-in: the e-mail and the device token the backend gave, which
// signs this device in again and is replaced at each use, and which the logout ends; never the
// password. A password or a session token an older game remembered is used once more, then forgotten.
inline constexpr const char* kRememberedEmail = "Email";
inline constexpr const char* kRememberedDeviceToken = "DeviceToken";
inline constexpr const char* kRememberedPassword = "Password";
inline constexpr const char* kRememberedSession = "SessionToken";

// The protected storage of the remembered sign-in.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    [[nodiscard]] virtual std::string Get(const std::string& key) const = 0;
    // An empty value forgets the key.
    virtual void Set(const std::string& key, const std::string& value) = 0;
    virtual void Clear() = 0;
};

} // namespace wickspin::game
