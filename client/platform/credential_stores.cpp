/*
 * Keeps the remembered sign-in as key and value pairs, either in the desktop keyring or in a JSON
 * file. OpenCredentialStore() asks for the keyring first and falls back to the file when no
 * keyring answers. The keyring store holds nothing itself and asks the service at each call; the
 * file store reads its file once, answers from memory and rewrites the whole file when a value is
 * set. In both, an empty string stands for a value that is not there, so setting one removes the
 * entry.
 */
#include "client/platform/credential_stores.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <libsecret/secret.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace wickspin::app {

namespace {
const SecretSchema* Schema() {
    // Lookup, store and clear all find an item by this schema and its one attribute, so they have
    // to share it. Static, so the returned pointer stays valid; the null entry ends the attribute
    // list.
    static const SecretSchema schema = {"org.wickspin.Credentials",
                                        SECRET_SCHEMA_NONE,
                                        {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}
} // namespace

std::unique_ptr<KeyringCredentialStore> KeyringCredentialStore::Open() {
    // Without a session bus there is no keyring to ask, and asking would only wait.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // A variable set to nothing counts as no bus too.
    if (!bus || !*bus) return nullptr;
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (error) {
        g_error_free(error);
        return nullptr;
    }
    // Only the fact that the service answered matters here, so the reference is given back at
    // once.
    if (service) g_object_unref(service);
    return std::make_unique<KeyringCredentialStore>();
}

std::string KeyringCredentialStore::Get(const std::string& key) const {
    GError* error = nullptr;
    // The attributes are passed as name and value pairs, and the closing null marks their end. A
    // failed lookup and a missing item both come out as an empty string.
    gchar* value = secret_password_lookup_sync(Schema(), nullptr, &error, "key", key.c_str(), nullptr);
    if (error) g_error_free(error);
    if (!value) return {};
    // Copied first, because the library's own buffer is released on the next line.
    std::string result(value);
    secret_password_free(value);
    return result;
}

void KeyringCredentialStore::Set(const std::string& key, const std::string& value) {
    GError* error = nullptr;
    if (value.empty()) {
        secret_password_clear_sync(Schema(), nullptr, &error, "key", key.c_str(), nullptr);
        if (error) g_error_free(error);
        return;
    }
    const std::string label = "Wickspin " + key;
    // An item already stored under the same key is replaced. The label is only what a keyring
    // program displays; lookups go by the attribute.
    secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr, &error, "key",
                               key.c_str(), nullptr);
    if (error) g_error_free(error);
}

// Removes the entries one by one, and a failure on one does not stop the rest. A newly remembered
// key must be added to this list, or it outlives Clear().
void KeyringCredentialStore::Clear() {
    for (const char* key :
         {game::kRememberedEmail, game::kRememberedPassword, game::kRememberedDeviceToken, game::kRememberedSession}) {
        GError* error = nullptr;
        secret_password_clear_sync(Schema(), nullptr, &error, "key", key, nullptr);
        if (error) g_error_free(error);
    }
}

FileCredentialStore::FileCredentialStore(std::filesystem::path file, engine::Log& log) : file_(std::move(file)), log_(log) {
    std::ifstream in(file_);
    // No file yet is the ordinary first start, so nothing is logged.
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // and so ends in the log message below.
    const auto json = nlohmann::json::parse(text.str(), nullptr, false);
    if (!json.is_object()) {
        log_.Error("credential file " + file_.string() + " is unreadable; nothing is remembered");
        return;
    }
    for (const auto& [key, value] : json.items()) {
        // Entries that are not strings are skipped, and the next Save() therefore drops them from
        // the file.
        if (value.is_string()) values_[key] = value.get<std::string>();
    }
}

std::string FileCredentialStore::Get(const std::string& key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
}

void FileCredentialStore::Set(const std::string& key, const std::string& value) {
    if (value.empty()) {
        // Removing a key that was not there changes nothing, so the file is not rewritten.
        if (values_.erase(key) == 0) return;
    } else {
        values_[key] = value;
    }
    Save();
}

void FileCredentialStore::Clear() {
    values_.clear();
    std::error_code error;
    std::filesystem::remove(file_, error);
}

void FileCredentialStore::Save() {
    std::error_code error;
    std::filesystem::create_directories(file_.parent_path(), error);
    // Placed beside the real file so that the rename stays within one file system and replaces it
    // in a single step. The mode given to open() applies only to a newly created file; fchmod()
    // covers a temporary left from before.
    const auto temporary = file_.string() + ".tmp";
    // Created readable by this user alone, before anything is written into it.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        log_.Error("cannot remember the sign-in in " + file_.string() + ": " + std::strerror(errno));
        return;
    }
    ::fchmod(fd, 0600);
    const std::string text = nlohmann::json(values_).dump();
    // A short write counts as a failure. The data is synced before the rename, so the new name
    // does not come to stand for contents that are not on disk yet.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // On failure the previous file stays as it was, while `values_` keeps the new value for this
    // run.
    if (!written || std::rename(temporary.c_str(), file_.c_str()) != 0) {
        log_.Error("cannot remember the sign-in in " + file_.string());
    }
}

std::unique_ptr<game::CredentialStore> OpenCredentialStore(const std::filesystem::path& data_dir, engine::Log& log) {
    if (auto keyring = KeyringCredentialStore::Open()) {
        log.Info("remembered sign-in kept in the desktop keyring");
        return keyring;
    }
    const auto file = data_dir / "credentials.json";
    log.Info("no desktop keyring: remembered sign-in kept in " + file.string() + ", readable by this user only");
    return std::make_unique<FileCredentialStore>(file, log);
}

} // namespace wickspin::app
