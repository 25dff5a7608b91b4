#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace wickspin::api {

// Counts events per key in fixed windows: a key that reached `limit` events in its current window
// is limited until the window ends. Kept in memory; each api node limits on its own.
class RateLimiter {
public:
    RateLimiter(int limit, std::int64_t window_ms) : limit_(limit), window_ms_(window_ms) {}

    bool limited(const std::string& key, std::int64_t now_ms);
    void record(const std::string& key, std::int64_t now_ms);
    // Records the event unless the key is limited; answers whether it was allowed.
    bool try_take(const std::string& key, std::int64_t now_ms);
    void clear(const std::string& key);

private:
    struct Window {
        std::int64_t start_ms = 0;
        int count = 0;
    };
    Window& current(const std::string& key, std::int64_t now_ms);
    void forget_old(std::int64_t now_ms);

    int limit_;
    std::int64_t window_ms_;
    std::mutex mutex_;
    std::unordered_map<std::string, Window> windows_;
    std::int64_t last_sweep_ms_ = 0;
};

} // namespace wickspin::api
