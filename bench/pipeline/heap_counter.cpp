/*
 * Replaces the program's global operator new and delete so that heap use can be measured from
 * inside the process. Each form shown goes through Allocate or Release, which call malloc and free
 * and, once StartHeapCounting has run, adjust a shared live total. Allocations also raise two
 * high-water marks, one of which ResetHeapPeak can lower between phases.
 */
#include "heap_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace marlgate::bench {

namespace {
// Atomic: the page target reads its page on a second thread.
std::atomic<bool> counting = false;
std::atomic<long long> live = 0;  // signed: blocks allocated before counting may be freed later
std::atomic<long long> peak = 0;
std::atomic<long long> highest = 0;

// A failed exchange reloads seen, so a racing larger value wins: raising 100 to 150 stops if
// another thread has stored 200.
void RaiseTo(std::atomic<long long>& mark, long long bytes) {
  long long seen = mark.load(std::memory_order_relaxed);
  while (bytes > seen && !mark.compare_exchange_weak(seen, bytes, std::memory_order_relaxed)) {
  }
}

void* Allocate(std::size_t bytes) {
  // malloc(0) may return null, which operator new would take for exhaustion, so zero bytes become
  // one.
  void* block = std::malloc(bytes ? bytes : 1);
  if (block && counting.load(std::memory_order_relaxed)) {
    // The block's usable size is counted, not the requested one, because Release can ask for the
    // same figure without being told a size.
    const long long now = live.fetch_add(static_cast<long long>(malloc_usable_size(block)),
                                         std::memory_order_relaxed) +
                          static_cast<long long>(malloc_usable_size(block));
    RaiseTo(peak, now);
    RaiseTo(highest, now);
  }
  return block;
}

void Release(void* block) {
  if (!block) return;
  // The size must be read before free, while the block is still valid.
  if (counting.load(std::memory_order_relaxed))
    live.fetch_sub(static_cast<long long>(malloc_usable_size(block)), std::memory_order_relaxed);
  std::free(block);
}

// Freeing a 64-byte block that was never counted can leave live at -64; this gives 0 instead of a
// huge unsigned number.
std::size_t NonNegative(long long bytes) { return bytes > 0 ? static_cast<std::size_t>(bytes) : 0; }
}  // namespace

void StartHeapCounting() {
  live = 0;
  peak = 0;
  highest = 0;
  // Switched on last, so the zeroing above cannot wipe out bytes already counted by another thread
  // on the first start.
  counting = true;
}
std::size_t HeapLiveBytes() { return NonNegative(live); }
std::size_t HeapPeakBytes() { return NonNegative(peak); }
void ResetHeapPeak() { peak = live.load(); }
std::size_t HeapHighestBytes() { return NonNegative(highest); }

}  // namespace marlgate::bench

void* operator new(std::size_t bytes) {
  if (void* block = marlgate::bench::Allocate(bytes)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t bytes) {
  if (void* block = marlgate::bench::Allocate(bytes)) return block;
  throw std::bad_alloc();
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  return marlgate::bench::Allocate(bytes);
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
  return marlgate::bench::Allocate(bytes);
}
void operator delete(void* block) noexcept { marlgate::bench::Release(block); }
void operator delete[](void* block) noexcept { marlgate::bench::Release(block); }
void operator delete(void* block, std::size_t) noexcept { marlgate::bench::Release(block); }
void operator delete[](void* block, std::size_t) noexcept { marlgate::bench::Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept {
  marlgate::bench::Release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  marlgate::bench::Release(block);
}
