// The comments read back from pages: URL -> comment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlgate {

class TextArena;

// URL -> comment. URLs compare without regard to ASCII case; the first add
// of a URL wins. Addresses and comments live in large blocks that never
// move, indexed by an open-addressing table of (hash, entry) pairs.
class CommentsTable {
 public:
  CommentsTable();
  ~CommentsTable();
  CommentsTable(CommentsTable&&) noexcept;
  CommentsTable& operator=(CommentsTable&&) noexcept;

  std::optional<std::string> Find(std::string_view url) const;
  // Same lookup without a copy; the view stays valid until Clear.
  std::optional<std::string_view> Lookup(std::string_view url) const;
  // True when the URL was new and the comment stored.
  bool AddIfAbsent(std::string_view url, std::string_view comment);

  // A URL with its hash, for adds of many entries in a row.
  struct HashedUrl {
    std::string_view url;
    std::uint32_t hash;
  };
  // Hashes the URL and starts fetching its index slot from memory, so that
  // an add of it a little later does not wait for it.
  HashedUrl Prepare(std::string_view url) const;
  bool AddIfAbsent(HashedUrl url, std::string_view comment);
  // Makes room for `entries` entries in all (a hint; the table grows as needed).
  void Reserve(std::size_t entries);
  void Clear();
  std::size_t Size() const { return entries_.size(); }

 private:
  struct Entry {
    const char* bytes;  // the URL, then the comment
    std::size_t urlLength, commentLength;
  };
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t entry = kEmpty;
  };
  static constexpr std::uint32_t kEmpty = UINT32_MAX;

  struct FreeSlots {
    void operator()(Slot*) const;
  };
  using SlotArray = std::unique_ptr<Slot[], FreeSlots>;
  // Empty slots; a large index is placed on huge pages against TLB misses.
  static SlotArray NewSlots(std::size_t count);

  // The slot holding the URL, or the empty slot where it would go.
  std::size_t Probe(std::string_view url, std::uint32_t hash) const;
  void Rehash(std::size_t slotCount);

  std::vector<Entry> entries_;
  SlotArray slots_;
  std::size_t slotCount_ = 0;  // a power of two, or 0
  std::unique_ptr<TextArena> arena_;
};

}  // namespace marlgate
