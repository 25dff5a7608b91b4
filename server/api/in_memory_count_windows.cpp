/*
 * Copies the windows of the asked keys into a vector, lets the caller change them there and writes
 * them back, all under one mutex, so changes to the same key cannot interleave. The callback must
 * not call back into this object, since the mutex is not recursive.
 */
#include "server/api/in_memory_count_windows.h"

namespace wickspin::api {

namespace {
constexpr store::TimeMs sweep_every_ms = 60'000;
}

void InMemoryCountWindows::change_count_windows(const std::vector<std::string>& keys, store::TimeMs now,
                                                const std::function<void(std::vector<store::CountWindow>&)>& change) {
    std::lock_guard lock(mutex_);
    // Ended windows go now and then, so keys from a spray of addresses or e-mails do not pile up.
    if (now - last_sweep_ms_ >= sweep_every_ms) {
        last_sweep_ms_ = now;
        std::erase_if(windows_, [now](const auto& item) { return item.second.ends_ms <= now; });
    }
    std::vector<store::CountWindow> windows;
    windows.reserve(keys.size());
    for (const auto& key : keys) {
        const auto found = windows_.find(key);
        // An unknown key gets a zeroed window, so the vector matches keys in length and order.
        windows.push_back(found == windows_.end() ? store::CountWindow{key, 0, 0, 0, 0} : found->second);
    }
    // If this throws, nothing is written back.
    change(windows);
    for (const auto& window : windows) {
        if (window.events <= 0 && window.pending <= 0) {
            windows_.erase(window.key);
        } else {
            windows_[window.key] = window;
        }
    }
}

int InMemoryCountWindows::forget_count_windows(const std::string& prefix, const std::string& suffix) {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::erase_if(windows_, [&](const auto& item) { return store::is_key_around(item.first, prefix, suffix); }));
}

} // namespace wickspin::api
