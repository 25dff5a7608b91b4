/*
 * Counts the cores in the calling thread's affinity mask, falling back to the hardware's count
 * when the mask cannot be read.
 */
#include "server/common/usable_cores.h"

#include <algorithm>
#include <thread>

#include <sched.h>

namespace wickspin::server {

unsigned usable_cores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
    // hardware_concurrency may return 0 when the count is unknown.
    return std::max(1U, std::thread::hardware_concurrency());
}

} // namespace wickspin::server
