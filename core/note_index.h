// One tier of the comments table: note key -> comment.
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

// Key -> comment, with the number of the page it came from. Keys compare
// without regard to ASCII case; the first add of a key wins. Keys and
// comments live in large blocks that never move, indexed by an
// open-addressing table of (hash, entry) pairs.
class NoteIndex {
 public:
  NoteIndex();
  ~NoteIndex();
  NoteIndex(NoteIndex&&) noexcept;
  NoteIndex& operator=(NoteIndex&&) noexcept;

  struct Found {
    std::string_view comment;
    std::uint32_t origin;
  };

  // The view stays valid until Clear.
  std::optional<Found> Lookup(std::string_view key, std::uint32_t hash) const;
  // True when the key was new and the comment stored.
  bool AddIfAbsent(std::string_view key, std::uint32_t hash, std::string_view comment,
                   std::uint32_t origin = 0);
  // Starts fetching the key's index slot from memory, so that an add of it
  // a little later does not wait for it.
  void Prefetch(std::uint32_t hash) const;
  // Makes room for `entries` entries in all (a hint; the table grows as needed).
  void Reserve(std::size_t entries);
  void Clear();
  std::size_t Size() const { return entries_.size(); }

 private:
  struct Entry {
    const char* bytes;  // the URL, then the comment
    std::size_t urlLength, commentLength;
    std::uint32_t origin;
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
