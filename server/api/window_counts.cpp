#include "server/api/window_counts.h"

namespace wickspin::api {

const WindowCounts::Window* WindowCounts::open_window(const std::string& key, std::int64_t now_ms) const {
    const auto found = windows_.find(key);
    if (found == windows_.end() || now_ms - found->second.start_ms >= window_ms_) return nullptr;
    return &found->second;
}

int WindowCounts::count(const std::string& key, std::int64_t now_ms) const {
    const auto* window = open_window(key, now_ms);
    return window ? window->count : 0;
}

std::int64_t WindowCounts::remaining_ms(const std::string& key, std::int64_t now_ms) const {
    const auto* window = open_window(key, now_ms);
    return window ? window->start_ms + window_ms_ - now_ms : 0;
}

void WindowCounts::add(const std::string& key, std::int64_t now_ms) {
    forget_old(now_ms);
    auto& window = windows_[key];
    if (window.count == 0 || now_ms - window.start_ms >= window_ms_) window = {now_ms, 0};
    ++window.count;
}

void WindowCounts::remove_one(const std::string& key, std::int64_t now_ms) {
    const auto found = windows_.find(key);
    // An event from before the window opened belongs to an earlier window, which took it along.
    if (found == windows_.end() || now_ms < found->second.start_ms || now_ms - found->second.start_ms >= window_ms_) return;
    if (--found->second.count <= 0) windows_.erase(found);
}

void WindowCounts::keep_at_most(const std::string& key, int count) {
    const auto found = windows_.find(key);
    if (found == windows_.end()) return;
    if (count <= 0) {
        windows_.erase(found);
    } else if (found->second.count > count) {
        found->second.count = count;
    }
}

// Drops ended windows now and then, so keys from a spray of addresses or e-mails do not pile up.
void WindowCounts::forget_old(std::int64_t now_ms) {
    if (now_ms - last_sweep_ms_ < window_ms_) return;
    last_sweep_ms_ = now_ms;
    std::erase_if(windows_, [&](const auto& item) { return now_ms - item.second.start_ms >= window_ms_; });
}

} // namespace wickspin::api
