#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace wickspin::engine {

class Log;

using PreferenceValues = std::map<std::string, std::variant<std::int64_t, std::string>, std::less<>>;

// The values of a preferences file's text: its integer (64-bit) and text members;
// members of any other kind are skipped. nullopt when the text is not one JSON object.
std::optional<PreferenceValues> ParsePreferences(std::string_view text);
// The text a preferences file is written with; bytes of a text that are not UTF-8 are replaced.
std::string PreferencesText(const PreferenceValues& values);

// Where the preferences' text is kept between runs on a device without files of its own (the
// browser's local storage).
class PreferencesStorage {
public:
    virtual ~PreferencesStorage() = default;
    // The text kept, or nothing when none is.
    [[nodiscard]] virtual std::optional<std::string> Read() = 0;
    // Keeps `text` in place of the old one; an error text, or empty.
    virtual std::string Write(const std::string& text) = 0;
    // Where the text is kept, for messages.
    [[nodiscard]] virtual std::string Where() const = 0;
};

// The per-device preferences store: integers and texts by key. Kept in a JSON file that is replaced
// atomically (written beside it, synced, renamed), so a crash mid-write leaves the old file whole,
// or in a storage of the device's own. An unreadable or corrupt file is reported once and treated
// as empty. An empty path keeps the store in memory only.
class Preferences {
public:
    Preferences(std::filesystem::path file, Log& log);
    // Kept in `storage`, which outlives the preferences.
    Preferences(PreferencesStorage& storage, Log& log);
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;
    ~Preferences();

    // An absent integer reads as `fallback` (0), an absent text as `fallback` (""); GetInt reads an
    // integer an int cannot hold as `fallback` too (the coin wallet is read with GetInt64).
    [[nodiscard]] int GetInt(std::string_view key, int fallback = 0) const;
    [[nodiscard]] std::int64_t GetInt64(std::string_view key, std::int64_t fallback = 0) const;
    [[nodiscard]] std::string GetString(std::string_view key, std::string_view fallback = {}) const;
    [[nodiscard]] bool HasKey(std::string_view key) const;
    void SetInt(std::string_view key, int value);
    void SetInt64(std::string_view key, std::int64_t value);
    void SetString(std::string_view key, std::string_view value);
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Writes pending changes; the engine calls it at the end of every frame that changed something.
    void Save();
    [[nodiscard]] bool dirty() const { return dirty_; }

private:
    void Load();
    void Take(std::string_view text, const std::string& where);
    void ReportSaveFailure(const std::string& error);
    [[nodiscard]] std::string Where() const;

    std::filesystem::path file_;
    PreferencesStorage* storage_ = nullptr;
    Log& log_;
    PreferenceValues values_;
    bool dirty_ = false;
    bool save_failure_reported_ = false;
};

} // namespace wickspin::engine
