#pragma once

#include <string>

#include "client/engine/preferences.h"
#include "client/game/platform/credential_store.h"

namespace wickspin::app {

// The preferences' text under one key of the page's local storage.
class LocalStoragePreferences final : public engine::PreferencesStorage {
public:
    explicit LocalStoragePreferences(std::string key = "wickspin.preferences") : key_(std::move(key)) {}
    [[nodiscard]] std::optional<std::string> Read() override;
    std::string Write(const std::string& text) override;
    [[nodiscard]] std::string Where() const override { return "the page's local storage (" + key_ + ")"; }

private:
    std::string key_;
};

// The remembered sign-in in the page's local storage: the e-mail and the session token, never the
// password (local storage is readable by any script of the page's origin, and a token ends with a
// logout or a new password, a password does not). Set of the password keeps nothing.
class LocalStorageCredentials final : public game::CredentialStore {
public:
    explicit LocalStorageCredentials(std::string key = "wickspin.sign-in") : key_(std::move(key)) {}
    [[nodiscard]] std::string Get(const std::string& key) const override;
    void Set(const std::string& key, const std::string& value) override;
    void Clear() override;

private:
    std::string key_;
};

// The text under `key` in the page's local storage, if any.
std::optional<std::string> ReadLocalStorage(const std::string& key);

} // namespace wickspin::app
