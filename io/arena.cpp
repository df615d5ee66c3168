/*
 * Hands out room by moving a pointer through the newest block; a piece that does not fit starts
 * another block, and the old one's remainder stays unused. Blocks are kept until the arena goes or
 * is assigned over. Beside them, a table of run addresses lets a 32-bit place be turned back into
 * a pointer.
 */
#include "io/arena.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace marlgate {

TextArena::TextArena(TextArena&& other) noexcept { *this = std::move(other); }

// The moved-from arena starts afresh: it must not go on filling a block it
// no longer owns.
TextArena& TextArena::operator=(TextArena&& other) noexcept {
  if (this == &other) return *this;
  blocks_ = std::exchange(other.blocks_, {});
  runs_ = std::exchange(other.runs_, {});
  block_ = std::exchange(other.block_, nullptr);
  next_ = std::exchange(other.next_, nullptr);
  left_ = std::exchange(other.left_, 0);
  nextBlock_ = std::exchange(other.nextBlock_, kFirstBlock);
  blockPlace_ = std::exchange(other.blockPlace_, kNoPlaces);
  faultedAhead_ = std::move(other.faultedAhead_);
  return *this;
}

const char* TextArena::Store(std::string_view first, std::string_view second) {
  char* start = Allocate(first.size() + second.size());
  if (!first.empty()) std::memcpy(start, first.data(), first.size());
  if (!second.empty()) std::memcpy(start + first.size(), second.data(), second.size());
  return start;
}

void TextArena::StartPlacedBlock(std::size_t size) {
  // Checked before anything changes, so the throw leaves the arena as it was.
  if (RunsOf(std::max(size, nextBlock_)) > kMostRuns - runs_.size())
    throw std::length_error("text storage is full");
  NewBlock(std::max<std::size_t>(size, 1));
}

char* TextArena::Allocate(std::size_t size) {
  // Size 0 never makes a block, so a fresh arena returns null for it.
  if (size > left_) NewBlock(size);
  char* start = next_;
  next_ += size;
  left_ -= size;
  return start;
}

void TextArena::ReleaseUnused() {
  // Pages still being faulted in could become resident again after their release.
  faultedAhead_.Wait();
  if (next_) ReleasePages(next_, left_);
}

void TextArena::NewBlock(std::size_t atLeast) {
  const std::size_t size = std::max(atLeast, nextBlock_);
  blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
  block_ = next_ = blocks_.back().get();
  left_ = size;
  if (size >= kFaultedAheadFrom) faultedAhead_.Start(block_, size);
  nextBlock_ = std::min(nextBlock_ * 2, kLargestBlock);
  blockPlace_ = kNoPlaces;
  const std::size_t runs = RunsOf(size);
  // The block still serves Store and Allocate, but keeps kNoPlaces.
  if (runs > kMostRuns - runs_.size()) return;
  // The run index fills the bits above the offset: with two runs taken, the block begins at place
  // 2 << 22 = 8388608. A 5 MiB block takes two runs.
  const std::uint64_t place = std::uint64_t{runs_.size()} << kRunBits;
  for (std::size_t i = 0; i < runs; ++i) runs_.push_back(block_ + i * kLargestBlock);
  blockPlace_ = place;
}

}  // namespace marlgate
