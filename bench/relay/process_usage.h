#pragma once

#include <optional>

#include <sys/types.h>

namespace wickspin::bench {

// What /proc says about a process: resident memory, CPU time used so far and open descriptors.
struct ProcessUsage {
    long resident_kib = 0;
    double cpu_seconds = 0; // user + system
    long descriptors = 0;   // open file descriptors (/proc/PID/fd)
};

std::optional<ProcessUsage> read_process_usage(pid_t pid);

} // namespace wickspin::bench
