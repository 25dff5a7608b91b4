#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "server/api/window_counts.h"

namespace wickspin::api {

// Allows `limit` events per key in each fixed window of `window_ms`. Kept in memory; each api node
// limits on its own.
class RateLimiter {
public:
    RateLimiter(int limit, std::int64_t window_ms) : limit_(limit), counts_(window_ms) {}

    // Records the event unless the key is limited; answers whether it was allowed.
    bool try_take(const std::string& key, std::int64_t now_ms);

private:
    int limit_;
    std::mutex mutex_;
    WindowCounts counts_;
};

} // namespace wickspin::api
