/*
 * Replaces the global operator new and delete so each new, scalar or array, bumps a thread_local
 * count that allocations_on_this_thread reads; a test compares the count before and after a path,
 * unaffected by other threads.
 */
#include "allocation_counter.hpp"

#include <cstdlib>
#include <new>

namespace {
thread_local std::size_t allocation_count = 0;
}  // namespace

namespace veskaro::test_support {
std::size_t allocations_on_this_thread() noexcept {
  return allocation_count;
}
}  // namespace veskaro::test_support

// Replacing the global allocation functions covers every allocation of the test binary.
void* operator new(std::size_t size) {
  ++allocation_count;
  // A zero-byte request still asks malloc for one byte, so a distinct non-null pointer comes back.
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
