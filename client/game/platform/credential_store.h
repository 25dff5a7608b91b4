#pragma once

#include <string>

namespace wickspin::game {

// The protected storage of the remembered sign-in: "Email" and the backend's "DeviceToken" (a
// "Password" kept by an older game is read once more, then forgotten).
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    [[nodiscard]] virtual std::string Get(const std::string& key) const = 0;
    // An empty value forgets the key.
    virtual void Set(const std::string& key, const std::string& value) = 0;
    virtual void Clear() = 0;
};

} // namespace wickspin::game
