// Thread pools left at 0 follow the cores the process is pinned to.
#include <gtest/gtest.h>
#include <sched.h>

#include "server/common/usable_cores.h"

namespace wickspin::server {
namespace {

// Pins the calling thread (sched_setaffinity with pid 0) and puts its old affinity back after.
class PinnedThread {
public:
    explicit PinnedThread(int cores) {
        sched_getaffinity(0, sizeof before_, &before_);
        cpu_set_t pinned;
        CPU_ZERO(&pinned);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
            if (CPU_ISSET(cpu, &before_)) {
                CPU_SET(cpu, &pinned);
                ++taken;
            }
        }
        pinned_ = sched_setaffinity(0, sizeof pinned, &pinned) == 0;
    }
    ~PinnedThread() { sched_setaffinity(0, sizeof before_, &before_); }
    bool pinned() const { return pinned_; }

private:
    cpu_set_t before_{};
    bool pinned_ = false;
};

TEST(UsableCores, are_the_cores_the_process_is_pinned_to_not_every_core_of_the_machine) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const int available = CPU_COUNT(&allowed);
    EXPECT_EQ(usable_cores(), static_cast<unsigned>(available));
    for (const int cores : {1, 2}) {
        if (cores > available) continue;
        const PinnedThread pin(cores);
        ASSERT_TRUE(pin.pinned());
        EXPECT_EQ(usable_cores(), static_cast<unsigned>(cores));
    }
    EXPECT_EQ(usable_cores(), static_cast<unsigned>(available)); // put back
}

} // namespace
} // namespace wickspin::server
