/*
 * Counts events per key and refuses those past the limit, either under this object's own mutex or
 * inside the shared store's change callback, where `allowed` is set.
 */
#include "server/api/rate_limiter.h"

namespace wickspin::api {

bool RateLimiter::try_take(const std::string& key, std::int64_t now_ms) {
    if (shared_) return try_take_shared(key, now_ms);
    std::lock_guard lock(mutex_);
    if (counts_.count(key, now_ms) >= limit_) return false;
    counts_.add(key, now_ms);
    return true;
}

bool RateLimiter::try_take_shared(const std::string& key, std::int64_t now_ms) {
    bool allowed = false;
    shared_->change_count_windows({"rate " + key}, now_ms, [&](std::vector<store::CountWindow>& windows) {
        auto& window = windows.front();
        // The end is exclusive: an event at exactly ends_ms opens a new window.
        if (window.events == 0 || now_ms >= window.ends_ms) window = {window.key, now_ms, now_ms + window_ms_, 0, 0};
        allowed = window.events < limit_;
        if (allowed) ++window.events;
    });
    return allowed;
}

} // namespace wickspin::api
