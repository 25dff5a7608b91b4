#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "client/engine/log.h"
#include "client/game/platform/credential_store.h"

namespace wickspin::app {

// The remembered sign-in (the e-mail and the backend's device token) in the desktop keyring
// (libsecret, the Secret Service).
class KeyringCredentialStore final : public game::CredentialStore {
public:
    // The keyring when one answers, else null.
    static std::unique_ptr<KeyringCredentialStore> Open();
    [[nodiscard]] std::string Get(const std::string& key) const override;
    void Set(const std::string& key, const std::string& value) override;
    void Clear() override;
};

// The remembered sign-in in a file only this user can read, for machines without a keyring: the
// e-mail and the device token, which the backend ends at logout (no password is kept). Replaced
// atomically like the preferences.
class FileCredentialStore final : public game::CredentialStore {
public:
    FileCredentialStore(std::filesystem::path file, engine::Log& log);
    [[nodiscard]] std::string Get(const std::string& key) const override;
    void Set(const std::string& key, const std::string& value) override;
    void Clear() override;

private:
    void Save();
    std::filesystem::path file_;
    engine::Log& log_;
    std::map<std::string, std::string> values_;
};

// The keyring when one is running, otherwise the file in `data_dir`; the log says which.
std::unique_ptr<game::CredentialStore> OpenCredentialStore(const std::filesystem::path& data_dir, engine::Log& log);

} // namespace wickspin::app
