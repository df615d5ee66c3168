// Text stored in large blocks that never move, so the views handed out stay
// valid as long as the arena lives. Keeps many short texts (addresses,
// titles, comments) in few allocations and little memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "io/memory.h"

namespace marlgate {

class TextArena {
 public:
  // Where a stored text begins, in half a pointer's room, for holders
  // of millions of texts. Every block starts a run of places of its own
  // (kLargestBlock each, or as many as a larger block spans), so a place is
  // found through a table of one address a run; places run out after 4 GiB
  // of text.
  using Place = std::uint32_t;

  TextArena() = default;
  TextArena(TextArena&& other) noexcept;
  TextArena& operator=(TextArena&& other) noexcept;

  // Stores the two texts one behind the other; gives where the first begins.
  const char* Store(std::string_view first, std::string_view second);
  // Room for `size` bytes the caller writes itself, valid as long as a stored text.
  char* Allocate(std::size_t size);
  // Store, giving also the place of the first text; throws
  // std::length_error once the places have run out.
  struct Stored {
    const char* bytes;
    Place place;
  };
  Stored StoreWithPlace(std::string_view first, std::string_view second) {
    const std::size_t size = first.size() + second.size();
    // Even an empty pair needs a byte left in its block: a place at the very
    // end of a block would name the next run. Store and Allocate go on past
    // the last place, in blocks without places.
    if (size > left_ || left_ == 0 || blockPlace_ == kNoPlaces) StartPlacedBlock(size);
    char* start = next_;
    next_ += size;
    left_ -= size;
    if (!first.empty()) std::memcpy(start, first.data(), first.size());
    if (!second.empty()) std::memcpy(start + first.size(), second.data(), second.size());
    return {start, static_cast<Place>(blockPlace_ + static_cast<std::size_t>(start - block_))};
  }
  // Gives the room of the newest block that holds no text yet back to the
  // system (a block faulted in ahead is resident whole); stores after it
  // fault that room in again.
  void ReleaseUnused();
  const char* At(Place place) const {
    return runs_[place >> kRunBits] + (place & (kLargestBlock - 1));
  }

 private:
  // Each block is twice the last, up to a cap; a piece larger than that gets
  // a block of its own.
  static constexpr std::size_t kFirstBlock = 64 * 1024;
  static constexpr unsigned kRunBits = 22;
  static constexpr std::size_t kLargestBlock = std::size_t{1} << kRunBits;
  static constexpr std::size_t kMostRuns = (std::uint64_t{UINT32_MAX} + 1) >> kRunBits;
  // The place of a block that got none.
  static constexpr std::uint64_t kNoPlaces = UINT64_MAX;
  void NewBlock(std::size_t atLeast);
  // A new block for a piece of `size` bytes that must have places; none is
  // made when they have run out.
  void StartPlacedBlock(std::size_t size);
  static std::size_t RunsOf(std::size_t blockSize) { return (blockSize - 1) / kLargestBlock + 1; }

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<char*> runs_;  // the address of each run of places
  char* block_ = nullptr;    // the newest block, where next_ lies
  char* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t nextBlock_ = kFirstBlock;
  std::uint64_t blockPlace_ = kNoPlaces;
  // Blocks of this size and more are faulted in ahead of their filling.
  static constexpr std::size_t kFaultedAheadFrom = std::size_t{1} << 20;
  PagesFaultedAhead faultedAhead_;
};

}  // namespace marlgate
