#pragma once

namespace wickspin::server {

// The cores this process may run on (its CPU affinity: taskset, systemd's CPUAffinity, a container's
// cpuset), at least 1. Thread pools whose size is left at 0 take one thread per usable core, so a
// node pinned to two cores runs two threads, not one per core of the machine.
unsigned usable_cores();

} // namespace wickspin::server
