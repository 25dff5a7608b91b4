#pragma once

#include <atomic>
#include <cstdint>

// Every operator new of the process is counted here, so a benchmark can report heap allocations.
namespace wickspin::bench {
extern std::atomic<std::uint64_t> heap_allocations;
}
