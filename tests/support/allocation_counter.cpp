// Replaces the global operator new and delete with counting ones. Only programs that call
// allocation_count() pull this file out of the support library.
#include "test_support/allocation_counter.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> g_allocations{0};
}  // namespace

// GCC 12 flags free() in a replaced operator delete as a mismatch although the pair is consistent
// (malloc in new, free in delete).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace velqor::test {

std::size_t allocation_count() noexcept { return g_allocations.load(std::memory_order_relaxed); }

}  // namespace velqor::test
