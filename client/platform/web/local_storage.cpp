/*
 * Keeps preferences and the remembered sign-in in the page's local storage, each under one key.
 * Preferences are stored as plain text, while credentials form a single JSON object that Set
 * reads, changes and writes back whole.
 */
#include "client/platform/web/local_storage.h"

#include <cstdlib>
#include <memory>

#include <nlohmann/json.hpp>

#include "client/platform/web/page_platform.h"

namespace wickspin::app {

std::optional<std::string> ReadLocalStorage(const std::string& key) {
    // The bridge's string is malloc'ed and freed here after copying; null means no entry, whereas
    // an empty text is returned as a value.
    const std::unique_ptr<char, decltype(&std::free)> text(wickspin_storage_get(key.c_str()), &std::free);
    if (!text) return std::nullopt;
    return std::string(text.get());
}

std::optional<std::string> LocalStoragePreferences::Read() { return ReadLocalStorage(key_); }

std::string LocalStoragePreferences::Write(const std::string& text) {
    return wickspin_storage_set(key_.c_str(), text.c_str()) ? "" : "the browser refused to store them";
}

namespace {
nlohmann::json Stored(const std::string& key) {
    const auto text = ReadLocalStorage(key);
    // Missing, malformed or non-object text counts as an empty store, so a damaged entry is
    // replaced at the next Set.
    auto values = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json::object();
    return values.is_object() ? values : nlohmann::json::object();
}
} // namespace

std::string LocalStorageCredentials::Get(const std::string& key) const {
    const auto values = Stored(key_);
    const auto it = values.find(key);
    return it != values.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void LocalStorageCredentials::Set(const std::string& key, const std::string& value) {
    if (key == game::kRememberedPassword) return;
    auto values = Stored(key_);
    // An empty value removes the member, which Get then reports as "", the same as one never set.
    if (value.empty()) {
        values.erase(key);
    } else {
        values[key] = value;
    }
    // Invalid UTF-8 is written as replacement characters, because the default handler would throw.
    wickspin_storage_set(key_.c_str(), values.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

void LocalStorageCredentials::Clear() { wickspin_storage_remove(key_.c_str()); }

} // namespace wickspin::app
