#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace wickspin::bench {

// Latencies in microseconds from many threads, and their percentiles at the end.
class LatencyRecord {
public:
    void add(std::int64_t micros) {
        const std::lock_guard lock(mutex_);
        samples_.push_back(micros);
    }

    // The sorted samples taken so far.
    std::vector<std::int64_t> sorted() {
        std::vector<std::int64_t> copy;
        {
            const std::lock_guard lock(mutex_);
            copy = samples_;
        }
        std::sort(copy.begin(), copy.end());
        return copy;
    }

    static double percentile_ms(const std::vector<std::int64_t>& sorted, double fraction) {
        if (sorted.empty()) return 0;
        const auto index = std::min(sorted.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(sorted.size())));
        return static_cast<double>(sorted[index]) / 1000.0;
    }

private:
    std::mutex mutex_;
    std::vector<std::int64_t> samples_;
};

} // namespace wickspin::bench
