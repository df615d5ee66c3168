// Large buffers filled at once (a file's bytes, the output of a conversion,
// a big index, a tree's nodes) are asked to be backed by huge pages: fresh
// memory then faults once per 2 MiB instead of once per 4 KiB page, and
// random probes miss the address translation less. Only a hint; the system
// may refuse it. The arenas' blocks are not advised: the whole job ran no
// faster with them, and its times scattered with the kernel's compaction.
#pragma once

#include <cstddef>
#include <thread>

namespace marlgate {

inline constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

// Advises the whole huge pages inside [data, data + size).
void AdviseHugePages(void* data, std::size_t size);
// Gives the whole pages inside [data, data + size), whose bytes are not
// needed any more, back to the system; they read as zeros when touched again.
void ReleasePages(void* data, std::size_t size);

// Faults the pages of a block of fresh memory in on a thread of its own,
// ahead of the work that fills the block from its start: the kernel's
// clearing of each new page then runs beside that work instead of in its
// way (at a million links, a quarter of a read of the bookmark file was
// spent faulting in the tree's memory). Only a hint: the bytes are not
// changed, and a system without the call does nothing.
class PagesFaultedAhead {
 public:
  // Waits for the block before, then starts on [data, data + size).
  void Start(void* data, std::size_t size);
  // Until the block is faulted in.
  void Wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::jthread thread_;  // joined when replaced or destroyed
};

}  // namespace marlgate
