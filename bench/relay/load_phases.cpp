#include "bench/relay/load_phases.h"

#include <algorithm>
#include <iostream>
#include <thread>

namespace wickspin::bench {

bool raise_descriptor_limit(rlim_t wanted) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur >= wanted) return true;
    rlimit raised{wanted, std::max(wanted, limit.rlim_max)};
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) return true;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_cur >= wanted;
}

bool wait_for(const char* what, const std::function<bool()>& done, const std::function<std::string()>& progress,
              std::chrono::duration<double> limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    auto next_report = Clock::now() + std::chrono::seconds(1);
    while (!done()) {
        if (Clock::now() > deadline) {
            std::cerr << what << ": gave up after " << limit.count() << " s (" << progress() << ")\n";
            return false;
        }
        if (Clock::now() > next_report) {
            std::cerr << what << ": " << progress() << "\n";
            next_report += std::chrono::seconds(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace wickspin::bench
