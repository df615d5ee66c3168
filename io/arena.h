// Text stored in large blocks that never move, so the views handed out stay
// valid as long as the arena lives. Keeps many short texts (addresses,
// titles, comments) in few allocations and little memory.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace marlgate {

class TextArena {
 public:
  // Stores the two texts one behind the other; gives where the first begins.
  const char* Store(std::string_view first, std::string_view second);
  // Room for `size` bytes the caller writes itself, valid as long as a stored text.
  char* Allocate(std::size_t size);

 private:
  // Each block is twice the last, up to a cap; a piece larger than that gets
  // a block of its own.
  static constexpr std::size_t kFirstBlock = 64 * 1024;
  static constexpr std::size_t kLargestBlock = 4 * 1024 * 1024;
  void NewBlock(std::size_t atLeast);

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t nextBlock_ = kFirstBlock;
};

}  // namespace marlgate
