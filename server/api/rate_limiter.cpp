#include "server/api/rate_limiter.h"

namespace wickspin::api {

RateLimiter::Window& RateLimiter::current(const std::string& key, std::int64_t now_ms) {
    forget_old(now_ms);
    auto& window = windows_[key];
    if (now_ms - window.start_ms >= window_ms_) window = {now_ms, 0};
    return window;
}

// Drops finished windows now and then, so keys from a spray of addresses do not pile up.
void RateLimiter::forget_old(std::int64_t now_ms) {
    if (now_ms - last_sweep_ms_ < window_ms_) return;
    last_sweep_ms_ = now_ms;
    std::erase_if(windows_, [&](const auto& item) { return now_ms - item.second.start_ms >= window_ms_; });
}

bool RateLimiter::limited(const std::string& key, std::int64_t now_ms) {
    std::lock_guard lock(mutex_);
    return current(key, now_ms).count >= limit_;
}

void RateLimiter::record(const std::string& key, std::int64_t now_ms) {
    std::lock_guard lock(mutex_);
    ++current(key, now_ms).count;
}

bool RateLimiter::try_take(const std::string& key, std::int64_t now_ms) {
    std::lock_guard lock(mutex_);
    auto& window = current(key, now_ms);
    if (window.count >= limit_) return false;
    ++window.count;
    return true;
}

void RateLimiter::clear(const std::string& key) {
    std::lock_guard lock(mutex_);
    windows_.erase(key);
}

} // namespace wickspin::api
