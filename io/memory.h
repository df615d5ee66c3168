// Large buffers filled at once (a file's bytes, the output of a conversion,
// a big index, a tree's nodes) are asked to be backed by huge pages: fresh
// memory then faults once per 2 MiB instead of once per 4 KiB page, and
// random probes miss the address translation less. Only a hint; the system
// may refuse it. The arenas' blocks are not advised: the whole job ran no
// faster with them, and its times scattered with the kernel's compaction.
#pragma once

#include <cstddef>

namespace marlgate {

inline constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

// Advises the whole huge pages inside [data, data + size).
void AdviseHugePages(void* data, std::size_t size);

}  // namespace marlgate
