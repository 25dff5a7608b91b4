/*
 * Keeps integers and texts by key in memory and moves them as one JSON object to and from a file
 * or a device's storage. Each constructor runs Load once, which passes the text through Take to
 * ParsePreferences; after that, reads come from values_ alone. Setters and deletes change the map
 * and raise dirty_, while Save writes the whole map out and the destructor saves what is still
 * pending. With storage_ set the file path is unused; with an empty path and no storage, nothing
 * is written.
 */
#include "client/engine/preferences.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "client/engine/log.h"

namespace wickspin::engine {

namespace {
// Writes `text` to `path` and flushes it to the disk; returns an error text or empty.
std::string WriteDurably(const std::filesystem::path& path, const std::string& text) {
    // Mode 0600 lets only the owning user read or write a newly created file. O_TRUNC drops
    // whatever an earlier, interrupted save left under this name.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return std::strerror(errno);
    std::size_t written = 0;
    while (written < text.size()) {
        // A write may take fewer bytes than asked, so the loop goes on from `written`: after 100
        // of 250 bytes, the next call offers the last 150.
        const auto n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The error text is taken before close, which may overwrite errno.
            const std::string error = std::strerror(errno);
            ::close(fd);
            return error;
        }
        written += static_cast<std::size_t>(n);
    }
    const bool synced = ::fsync(fd) == 0;
    const std::string error = synced ? "" : std::strerror(errno);
    ::close(fd);
    return error;
}

// A rename changes the directory, not the file, so the directory is synced too. This is best
// effort: errors are ignored, as the new file is already in place by then.
void SyncDirectory(const std::filesystem::path& directory) {
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
} // namespace

std::optional<PreferenceValues> ParsePreferences(std::string_view text) {
    // With exceptions turned off, bad or empty text gives a discarded value instead of throwing.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    PreferenceValues values;
    for (const auto& [key, value] : json.items()) {
        // The parser holds non-negative integers as unsigned, so only those can exceed the signed
        // maximum here: 9223372036854775808 is skipped. A negative number too small for 64 bits is
        // parsed as floating point and never enters this branch.
        if (value.is_number_integer()) {
            // An integer a 64-bit integer cannot hold is not one this store wrote: it is skipped, not cut.
            const bool fits = !value.is_number_unsigned() ||
                              value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
            if (fits) values[key] = value.get<std::int64_t>();
        } else if (value.is_string()) {
            values[key] = value.get<std::string>();
        }
    }
    return values;
}

std::string PreferencesText(const PreferenceValues& values) {
    nlohmann::json json = nlohmann::json::object();
    for (const auto& entry : values) {
        std::visit([&](const auto& v) { json[entry.first] = v; }, entry.second);
    }
    // Text that is not UTF-8 (a name typed on the command line) is kept with its bad bytes replaced,
    // rather than failing the save.
    return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

Preferences::Preferences(std::filesystem::path file, Log& log) : file_(std::move(file)), log_(log) { Load(); }

Preferences::Preferences(PreferencesStorage& storage, Log& log) : storage_(&storage), log_(log) { Load(); }

Preferences::~Preferences() {
    if (dirty_) Save();
}

void Preferences::Load() {
    if (storage_) {
        if (const auto text = storage_->Read()) Take(*text, "preferences in " + storage_->Where() + " are");
        return;
    }
    // An empty path and a file that does not exist yet both start the store empty without an error
    // in the log.
    if (file_.empty()) return;
    std::error_code exists_error;
    if (!std::filesystem::exists(file_, exists_error)) return;
    std::ifstream in(file_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        log_.Error("preferences file " + file_.string() + " cannot be read; starting with empty preferences");
        return;
    }
    Take(text.str(), "preferences file " + file_.string() + " is");
}

// `where` ends in its own verb ("is" or "are") because the message continues with "corrupt". On
// failure values_ keeps its state, which is empty since loading happens only during construction.
void Preferences::Take(std::string_view text, const std::string& where) {
    auto values = ParsePreferences(text);
    if (!values) {
        log_.Error(where + " corrupt; starting with empty preferences");
        return;
    }
    values_ = std::move(*values);
}

std::string Preferences::Where() const { return storage_ ? storage_->Where() : file_.string(); }

int Preferences::GetInt(std::string_view key, int fallback) const {
    // The 64-bit minimum lies outside the range of an int, so an absent key or a text fails the
    // range check and gives `fallback`, just as a stored 3000000000 does.
    const auto value = GetInt64(key, std::numeric_limits<std::int64_t>::min());
    const bool fits = value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
    return fits ? static_cast<int>(value) : fallback;
}

std::int64_t Preferences::GetInt64(std::string_view key, std::int64_t fallback) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const auto* value = std::get_if<std::int64_t>(&it->second);
    return value ? *value : fallback;
}

std::string Preferences::GetString(std::string_view key, std::string_view fallback) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::string(fallback);
    const auto* value = std::get_if<std::string>(&it->second);
    return value ? *value : std::string(fallback);
}

bool Preferences::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void Preferences::SetInt(std::string_view key, int value) { SetInt64(key, value); }

void Preferences::SetInt64(std::string_view key, std::int64_t value) {
    // Replaces a text under the same key as well, since a key holds one value of either kind. The
    // store becomes dirty even when the value is unchanged.
    values_.insert_or_assign(std::string(key), value);
    dirty_ = true;
}

void Preferences::SetString(std::string_view key, std::string_view value) {
    values_.insert_or_assign(std::string(key), std::string(value));
    dirty_ = true;
}

void Preferences::DeleteKey(std::string_view key) {
    if (const auto it = values_.find(key); it != values_.end()) {
        values_.erase(it);
        dirty_ = true;
    }
}

void Preferences::DeleteAll() {
    values_.clear();
    dirty_ = true;
}

void Preferences::ReportSaveFailure(const std::string& error) {
    // Tried again at the next change; said once, not every frame.
    if (!save_failure_reported_) log_.Error("cannot save preferences to " + Where() + ": " + error);
    save_failure_reported_ = true;
}

void Preferences::Save() {
    // Cleared before the attempt, so a failed write is not repeated until another change sets it
    // again.
    dirty_ = false;
    if (storage_) {
        if (auto error = storage_->Write(PreferencesText(values_)); !error.empty()) {
            ReportSaveFailure(error);
            return;
        }
        save_failure_reported_ = false;
        return;
    }
    if (file_.empty()) return;
    std::error_code dir_error;
    // An error here is not checked: if the directory is missing, opening the temporary file fails
    // and reports it.
    if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), dir_error);
    // The temporary file sits in the same directory, hence normally on the same file system, which
    // lets the rename replace the old file in one step.
    auto temporary = file_;
    temporary += ".tmp";
    if (auto error = WriteDurably(temporary, PreferencesText(values_)); !error.empty()) {
        ReportSaveFailure(error);
        return;
    }
    std::error_code rename_error;
    std::filesystem::rename(temporary, file_, rename_error);
    if (rename_error) {
        ReportSaveFailure(rename_error.message());
        return;
    }
    SyncDirectory(file_.parent_path());
    // A success re-arms the report, so a later run of failures is logged once again.
    save_failure_reported_ = false;
}

} // namespace wickspin::engine
