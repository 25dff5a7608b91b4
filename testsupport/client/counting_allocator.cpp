/*
 * Replaces the global operator new and delete with malloc and free, adding one to a shared counter
 * per allocation request.
 */
#include "testsupport/client/counting_allocator.h"

#include <cstdlib>
#include <new>

namespace wickspin::testsupport {
std::atomic<std::uint64_t> heap_allocations{0};
}

void* operator new(std::size_t size) {
    wickspin::testsupport::heap_allocations.fetch_add(1, std::memory_order_relaxed);
    // An empty request asks for one byte, since malloc(0) may return null and would end in
    // bad_alloc.
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
