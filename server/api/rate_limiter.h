#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "server/api/window_counts.h"
#include "server/store/count_window_store.h"

namespace wickspin::api {

// Allows `limit` events per key in each fixed window of `window_ms`. Kept in memory, or with
// `shared` in the database's count windows, so every api node on it counts together.
class RateLimiter {
public:
    RateLimiter(int limit, std::int64_t window_ms, store::CountWindowStore* shared = nullptr)
        : limit_(limit), window_ms_(window_ms), counts_(window_ms), shared_(shared) {}

    // Records the event unless the key is limited; answers whether it was allowed. With a shared
    // store, throws store::StoreError when the database fails.
    bool try_take(const std::string& key, std::int64_t now_ms);

private:
    bool try_take_shared(const std::string& key, std::int64_t now_ms);

    int limit_;
    std::int64_t window_ms_;
    std::mutex mutex_;
    WindowCounts counts_;
    store::CountWindowStore* shared_;
};

} // namespace wickspin::api
