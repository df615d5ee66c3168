#include "heap_counter.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace marlgate::bench {

namespace {
bool counting = false;
long long live = 0;  // signed: blocks allocated before counting may be freed later
long long peak = 0;
long long highest = 0;

void* Allocate(std::size_t bytes) {
  void* block = std::malloc(bytes ? bytes : 1);
  if (block && counting) {
    live += static_cast<long long>(malloc_usable_size(block));
    if (live > peak) {
      peak = live;
      if (peak > highest) highest = peak;
    }
  }
  return block;
}

void Release(void* block) {
  if (!block) return;
  if (counting) live -= static_cast<long long>(malloc_usable_size(block));
  std::free(block);
}

std::size_t NonNegative(long long bytes) { return bytes > 0 ? static_cast<std::size_t>(bytes) : 0; }
}  // namespace

void StartHeapCounting() {
  counting = true;
  live = peak = highest = 0;
}
std::size_t HeapLiveBytes() { return NonNegative(live); }
std::size_t HeapPeakBytes() { return NonNegative(peak); }
void ResetHeapPeak() { peak = live; }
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
