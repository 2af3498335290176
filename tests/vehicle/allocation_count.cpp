// The replaced allocation functions live in a file of their own: a test's
// own code never sees their bodies, so the compiler pairs every delete with
// the new it knows.
#include "allocation_count.h"

#include <cstdlib>
#include <new>

std::atomic<long> Allocations{0};

void* operator new(std::size_t n) {
    ++Allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// The no-throw form too (temporary buffers of stable sorts use it), so that
// every block reaches the matching free.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    ++Allocations;
    return std::malloc(n ? n : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
