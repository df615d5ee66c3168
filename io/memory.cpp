/*
 * Rounds a byte range inward to whole pages and hands those pages to madvise, so a page shared
 * with neighbouring data is left alone. A range that holds no whole page leads to no call, and no
 * result of madvise reaches the caller.
 */
#include "io/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>

namespace marlgate {
namespace {

// The whole pages of `page` bytes inside [data, data + size); empty when
// there is none.
struct PageRange {
  std::uintptr_t begin, end;
  bool Empty() const { return end <= begin; }
  void* Start() const { return reinterpret_cast<void*>(begin); }
  std::size_t Size() const { return end - begin; }
};
// The start rounds up and the end down, by masks that need `page` to be a power of two. With
// 4096-byte pages, 10000 bytes at address 5000 give 8192 to 12288, one page; 100 bytes there give
// 8192 to 4096, which Empty() catches.
PageRange WholePagesInside(void* data, std::size_t size, std::uintptr_t page) {
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  return {(start + page - 1) & ~(page - 1), (start + size) & ~(page - 1)};
}

std::uintptr_t PageSize() { return static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)); }

}  // namespace

void AdviseHugePages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  const PageRange pages = WholePagesInside(data, size, kHugePageSize);
  if (!pages.Empty()) ::madvise(pages.Start(), pages.Size(), MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

void ReleasePages(void* data, std::size_t size) {
  const PageRange pages = WholePagesInside(data, size, PageSize());
  if (!pages.Empty()) ::madvise(pages.Start(), pages.Size(), MADV_DONTNEED);
}

void PagesFaultedAhead::Start(void* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  const PageRange pages = WholePagesInside(data, size, PageSize());
  if (pages.Empty()) return;
  try {
    // The lambda copies the range because it outlives this call; the memory must stay mapped until
    // the thread is joined.
    thread_ =
        std::jthread([pages] { ::madvise(pages.Start(), pages.Size(), MADV_POPULATE_WRITE); });
  } catch (const std::system_error&) {
    // No thread to spare: the pages fault in as they are filled.
  }
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace marlgate
