#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace wickspin::api {

// Counts events per key in fixed windows: a key's window opens with its first event and lasts
// `window_ms`; an event after that opens a fresh one. Not locked: the owner holds its own lock.
class WindowCounts {
public:
    explicit WindowCounts(std::int64_t window_ms) : window_ms_(window_ms) {}

    // Events of the key's open window; 0 when it has none.
    int count(const std::string& key, std::int64_t now_ms) const;
    // Time until the key's open window ends; 0 when it has none.
    std::int64_t remaining_ms(const std::string& key, std::int64_t now_ms) const;
    void add(const std::string& key, std::int64_t now_ms);
    // Takes back one event of the key's window that holds `now_ms` (the event's time): none is taken
    // from a window that has ended, nor from a later one.
    void remove_one(const std::string& key, std::int64_t now_ms);
    void erase(const std::string& key) { windows_.erase(key); }
    // Leaves the key's window with at most `count` events (none: no window).
    void keep_at_most(const std::string& key, int count);
    // The keys `pick` holds for, whether their windows are open or not.
    template <class Pick> std::vector<std::string> keys_where(Pick&& pick) const {
        std::vector<std::string> keys;
        for (const auto& entry : windows_) {
            if (pick(entry.first)) keys.push_back(entry.first);
        }
        return keys;
    }

private:
    struct Window {
        std::int64_t start_ms = 0;
        int count = 0;
    };
    const Window* open_window(const std::string& key, std::int64_t now_ms) const;
    void forget_old(std::int64_t now_ms);

    std::int64_t window_ms_;
    std::unordered_map<std::string, Window> windows_;
    std::int64_t last_sweep_ms_ = 0;
};

} // namespace wickspin::api
