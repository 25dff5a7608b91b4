#pragma once

#include <string>

namespace wickspin::game {

// The protected storage of the remembered "Email" and "Password".
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    [[nodiscard]] virtual std::string Get(const std::string& key) const = 0;
    virtual void Set(const std::string& key, const std::string& value) = 0;
    virtual void Clear() = 0;
};

} // namespace wickspin::game
