#pragma once
// What every load tool of ours does around its bots: raise its descriptor limit, and wait for a
// phase of the run to end within a bound.

#include <chrono>
#include <functional>
#include <string>

#include <sys/resource.h>

namespace wickspin::bench {

// Raises the soft descriptor limit to `wanted` (the hard one too, where allowed); false if the
// process still cannot open that many.
bool raise_descriptor_limit(rlim_t wanted);

// Waits until `done` holds or `limit` passes, printing `what` and the progress every second.
bool wait_for(const char* what, const std::function<bool()>& done, const std::function<std::string()>& progress,
              std::chrono::duration<double> limit);

} // namespace wickspin::bench
