#pragma once

#include <atomic>
#include <cstdint>

// Linked into a program (the wickspin_counting_allocator library), it counts every operator new of
// the process here, so a benchmark can report heap allocations and a test can check there are none.
namespace wickspin::testsupport {
extern std::atomic<std::uint64_t> heap_allocations;
}
