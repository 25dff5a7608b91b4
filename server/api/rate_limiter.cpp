#include "server/api/rate_limiter.h"

namespace wickspin::api {

bool RateLimiter::try_take(const std::string& key, std::int64_t now_ms) {
    std::lock_guard lock(mutex_);
    if (counts_.count(key, now_ms) >= limit_) return false;
    counts_.add(key, now_ms);
    return true;
}

} // namespace wickspin::api
