#include "io/arena.h"

#include <algorithm>
#include <cstring>

namespace marlgate {

const char* TextArena::Store(std::string_view first, std::string_view second) {
  char* start = Allocate(first.size() + second.size());
  if (!first.empty()) std::memcpy(start, first.data(), first.size());
  if (!second.empty()) std::memcpy(start + first.size(), second.data(), second.size());
  return start;
}

char* TextArena::Allocate(std::size_t size) {
  if (size > left_) NewBlock(size);
  char* start = next_;
  next_ += size;
  left_ -= size;
  return start;
}

void TextArena::NewBlock(std::size_t atLeast) {
  const std::size_t size = std::max(atLeast, nextBlock_);
  blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
  next_ = blocks_.back().get();
  left_ = size;
  nextBlock_ = std::min(nextBlock_ * 2, kLargestBlock);
}

}  // namespace marlgate
