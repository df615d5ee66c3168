#include "io/arena.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/memory.h"

namespace marlgate {
namespace {

// A text of `size` bytes that tells its own bytes apart from its neighbours'.
std::string Filled(std::size_t size, char seed) {
  std::string text(size, seed);
  for (std::size_t i = 0; i < size; i += 4093) text[i] = static_cast<char>(seed + 1 + i % 7);
  return text;
}

struct Pair {
  std::string first, second;
};

// Pieces that fall at the edges of blocks: the first block is 64 KiB, then
// each is twice the last up to 4 MiB, and a larger piece gets one of its
// own, which spans several runs of places.
const std::vector<std::pair<const char*, std::vector<Pair>>> kStores = {
    {"short pieces across many blocks",
     std::vector<Pair>(60000, Pair{"http://example.com/some/page", "A title"})},
    {"a block filled to its last byte, then more",
     {{Filled(64 * 1024 - 10, 'a'), Filled(10, 'b')}, {"x", ""}, {"", "y"}}},
    {"empty pairs at the end of a block of a whole run",
     {{Filled(4 * 1024 * 1024, 'c'), ""}, {"", ""}, {"", ""}, {"z", ""}}},
    {"a piece of the largest block",
     {{"before", ""}, {Filled(4 * 1024 * 1024, 'd'), ""}, {"after", "it"}}},
    {"pieces larger than a block",
     {{"before", ""},
      {Filled(4 * 1024 * 1024 + 1, 'e'), Filled(3, 'f')},
      {"between", ""},
      {Filled(9 * 1024 * 1024, 'g'), Filled(5 * 1024 * 1024, 'h')},
      {"after", "them"}}},
};

// With the unused room given back after every store, too (as after a read):
// the page that holds a text's last bytes stays.
TEST(TextArena, EveryPlaceGivesBackItsTextAfterAllLaterStores) {
  for (const auto& [what, pairs] : kStores)
    for (const bool released : {false, true}) {
      SCOPED_TRACE(std::string(what) + (released ? ", unused room given back" : ""));
      TextArena arena;
      std::vector<TextArena::Stored> stored;
      for (const Pair& pair : pairs) {
        stored.push_back(arena.StoreWithPlace(pair.first, pair.second));
        if (released) arena.ReleaseUnused();
      }
      for (std::size_t i = 0; i < pairs.size(); ++i) {
        const std::string expected = pairs[i].first + pairs[i].second;
        ASSERT_EQ(arena.At(stored[i].place), stored[i].bytes) << "pair " << i;
        ASSERT_EQ(std::string_view(stored[i].bytes, expected.size()), expected) << "pair " << i;
      }
    }
}

TEST(TextArena, AMovedArenaKeepsItsTextsAndTheOldOneStartsAfresh) {
  TextArena arena;
  const TextArena::Stored kept = arena.StoreWithPlace("kept ", "text");
  TextArena moved(std::move(arena));
  // The moved-from arena must not write into the block it gave away.
  const TextArena::Stored fresh = arena.StoreWithPlace("other", " text");
  EXPECT_EQ(std::string_view(moved.At(kept.place), 9), "kept text");
  EXPECT_EQ(std::string_view(arena.At(fresh.place), 10), "other text");
  moved = std::move(arena);
  EXPECT_EQ(std::string_view(moved.At(fresh.place), 10), "other text");
}

// Address space that cannot be read: a range of text too large to store,
// refused before a byte of it is read.
class Unreadable {
 public:
  explicit Unreadable(std::size_t size)
      : size_(size),
        bytes_(
            ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)) {}
  ~Unreadable() {
    if (bytes_ != MAP_FAILED) ::munmap(bytes_, size_);
  }
  Unreadable(const Unreadable&) = delete;
  Unreadable& operator=(const Unreadable&) = delete;
  bool Mapped() const { return bytes_ != MAP_FAILED; }
  std::string_view View() const { return {static_cast<const char*>(bytes_), size_}; }

 private:
  std::size_t size_;
  void* bytes_;
};

TEST(TextArena, MoreTextThanPlacesCanNameIsRefusedAndTheArenaGoesOn) {
  const Unreadable huge(std::size_t{5} << 30);
  if (!huge.Mapped()) GTEST_SKIP() << "no 5 GiB of address space";
  TextArena arena;
  const TextArena::Stored before = arena.StoreWithPlace("before", "");
  EXPECT_THROW(arena.StoreWithPlace(huge.View(), {}), std::length_error);
  EXPECT_THROW(arena.StoreWithPlace("a", huge.View()), std::length_error);
  const TextArena::Stored after = arena.StoreWithPlace("after", "");
  EXPECT_EQ(std::string_view(arena.At(before.place), 6), "before");
  EXPECT_EQ(std::string_view(arena.At(after.place), 5), "after");
}

// Faulting a block in ahead keeps every byte: those written before it
// starts and those written while it runs.
TEST(PagesFaultedAhead, KeepsTheBytesOfTheBlock) {
  constexpr std::size_t kSize = std::size_t{8} << 20;
  const auto block = std::make_unique_for_overwrite<char[]>(kSize);
  const std::string before = Filled(kSize / 2, 'a'), meanwhile = Filled(kSize / 2, 'k');
  std::memcpy(block.get(), before.data(), before.size());
  {
    PagesFaultedAhead ahead;
    ahead.Start(block.get(), kSize);
    std::memcpy(block.get() + before.size(), meanwhile.data(), meanwhile.size());
  }
  EXPECT_EQ(std::string_view(block.get(), before.size()), before);
  EXPECT_EQ(std::string_view(block.get() + before.size(), meanwhile.size()), meanwhile);
}

}  // namespace
}  // namespace marlgate
