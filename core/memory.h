// Large buffers filled at once (a file's bytes, the output of a conversion,
// a big index) are faulted in with one call before they are written: taken
// page by page, the faults of fresh memory cost more than filling it.
//
// Huge pages are not asked for: where memory is fragmented the kernel
// compacts it on the fault, which made large conversions up to twice as
// slow, and unevenly so.
#pragma once

#include <cstddef>

namespace marlgate {

// Below this a buffer's faults are too few to be worth a call.
inline constexpr std::size_t kPrefaultAtLeast = std::size_t{2} << 20;

// Maps in the whole pages inside [data, data + size) for writing, when the
// range is at least kPrefaultAtLeast long. Only a hint: the system may
// refuse it, and the memory is then faulted in as it is written.
void PrefaultPages(void* data, std::size_t size);

}  // namespace marlgate
