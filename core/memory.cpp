/*
 * Shrinks a large buffer to its whole pages and populates them through madvise, ignoring the
 * result; without MADV_POPULATE_WRITE it does nothing.
 */
#include "core/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace marlgate {

void PrefaultPages(void* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  if (size < kPrefaultAtLeast) return;
  static const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  // The start rounds up and the end down, keeping partly covered pages out: with 4096-byte pages,
  // a start of 4100 gives 8192.
  const std::uintptr_t begin = (start + pageSize - 1) & ~(pageSize - 1);
  const std::uintptr_t end = (start + size) & ~(pageSize - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace marlgate
