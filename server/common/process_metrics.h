#pragma once

#include <string>

namespace wickspin::server {

// What every node shows on /metrics whatever its role: wickspin_build_info{version}, and this
// process's CPU time, resident memory, open and allowed descriptors and start time, under the names
// Prometheus' own clients give them (process_cpu_seconds_total, ...).
std::string render_process_metrics();

} // namespace wickspin::server
