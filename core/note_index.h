// The index of the comments table: note key -> comment, in tiers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace marlgate {

class TextArena;

// Key -> comment, with the number of the page it came from, in a few tiers.
// Keys compare without regard to ASCII case; within a tier the first add of
// a key wins. One open-addressing table holds the entries of every tier, so
// that a key's entries in all tiers lie on one short probe sequence: a
// lookup of every tier waits for memory once, not once a tier. A slot keeps
// a few bits of the key's hash beside where its entry lies, so a probe reads
// an entry nearly only for its own key, and the set of tiers its entry
// serves: an entry that two tiers give alike takes one slot. Each tier keeps its keys
// and comments in its own blocks, which never move and go when the tier is
// cleared.
class NoteIndex {
 public:
  static constexpr std::size_t kTiers = 5;

  NoteIndex();
  ~NoteIndex();
  NoteIndex(NoteIndex&&) noexcept;
  NoteIndex& operator=(NoteIndex&&) noexcept;

  struct Found {
    std::string_view comment;
    std::uint32_t origin;
  };

  // The key's entry in one tier; the view stays valid until that tier is cleared.
  std::optional<Found> In(std::size_t tier, std::string_view key, std::uint32_t hash) const;
  // The key's entry in the first tier that holds it.
  std::optional<Found> First(std::string_view key, std::uint32_t hash) const;
  // First for many keys at once: their slots are fetched from memory together,
  // then their entries, then each is compared.
  struct Asked {
    std::string_view key;
    std::uint32_t hash;
  };
  void FirstOfMany(std::span<const Asked> asked, std::span<std::optional<Found>> found) const;
  // The hash every key is given with; keys that differ only in the case of
  // ASCII letters have the same.
  static std::uint32_t Hash(std::string_view key);
  // True when the key was new to the tier and the comment stored.
  bool AddIfAbsent(std::size_t tier, std::string_view key, std::uint32_t hash,
                   std::string_view comment, std::uint32_t origin = 0);
  // A key new to tier `lasting` is added there, and to tier `own` as the very
  // same entry (a page the target writes gives both); each tier takes the
  // key only where it is new to it. Where `lasting` holds the key with this
  // comment and origin already, `own` takes that entry.
  void AddToTwoTiers(std::size_t lasting, std::size_t own, std::string_view key, std::uint32_t hash,
                     std::string_view comment, std::uint32_t origin);
  // Starts fetching the key's slots from memory, so that an add or a lookup
  // of it a little later does not wait for it.
  void Prefetch(std::uint32_t hash) const;
  // Makes room for `more` slots besides those taken: an entry of one tier,
  // or of two given alike, takes one (a hint; the index grows as needed).
  void Reserve(std::size_t more);
  void Clear();
  void Clear(std::size_t tier);
  // Gives back the room of the tiers' texts not used yet.
  void ReleaseUnused();
  std::size_t Size() const { return size_; }
  std::size_t Size(std::size_t tier) const { return sizes_[tier]; }
  // Bytes of the comments stored in one tier.
  std::size_t CommentBytes(std::size_t tier) const { return commentBytes_[tier]; }

 private:
  // A slot is one word: where its entry lies in the low bits (an address
  // of user memory fits in 48), a bit for each tier the entry serves above
  // them, and the top bits of the key's hash at the top; all zero: never
  // used. A slot whose tiers were all cleared keeps its entry's place, so
  // that the probe sequences through it go on; it is taken again by an add.
  class Slot {
   public:
    static constexpr unsigned kAddressBits = 48;
    static constexpr unsigned kHashBits = 64 - kAddressBits - kTiers;
    Slot() = default;
    Slot(const char* entry, std::uint32_t hash, std::uint8_t tiers)
        : word_(reinterpret_cast<std::uintptr_t>(entry) | std::uint64_t{tiers} << kAddressBits |
                std::uint64_t{hash >> (32 - kHashBits)} << (kAddressBits + kTiers)) {}
    bool Used() const { return word_ != 0; }
    const char* Entry() const {
      return reinterpret_cast<const char*>(word_ & ((std::uint64_t{1} << kAddressBits) - 1));
    }
    std::uint8_t Tiers() const {
      return static_cast<std::uint8_t>((word_ >> kAddressBits) & ((1u << kTiers) - 1));
    }
    // False only where the key is not the entry's.
    bool MayHold(std::uint32_t hash) const {
      return word_ >> (kAddressBits + kTiers) == hash >> (32 - kHashBits);
    }
    void SetTiers(std::uint8_t tiers) {
      word_ = (word_ & ~(std::uint64_t{(1u << kTiers) - 1} << kAddressBits)) | std::uint64_t{tiers}
                                                                                   << kAddressBits;
    }

   private:
    std::uint64_t word_ = 0;
  };

  static_assert(sizeof(Slot) == 8);
  class SlotSequence;

  struct FreeSlots {
    void operator()(Slot*) const;
  };
  using SlotArray = std::unique_ptr<Slot[], FreeSlots>;
  // Empty slots; a large index is placed on huge pages against TLB misses.
  static SlotArray NewSlots(std::size_t count);

  static bool Holds(const Slot&, std::string_view key, std::uint32_t hash);
  static Found FoundIn(const char* entry);
  static std::string_view KeyIn(const char* entry);
  // The best (lowest) tier's slot for the key, or null; from its home slot on.
  const Slot* FirstSlot(std::string_view key, std::uint32_t hash) const;
  void Rehash(std::size_t slotCount);
  void Insert(const Slot&);
  // Room for one more slot.
  void MakeRoom();
  // Where the key stands among the tiers `wanted`: the slots holding it in
  // each of them, and the first slot a new entry of it may take.
  struct Probe {
    std::array<std::size_t, kTiers> holding{};
    std::uint8_t held = 0;  // the tiers of `wanted` that hold the key
    std::size_t free = 0;
  };
  Probe Seek(std::uint8_t wanted, std::string_view key, std::uint32_t hash) const;
  const char* NewEntry(std::size_t tier, std::string_view key, std::string_view comment,
                       std::uint32_t origin);
  void Place(std::size_t at, std::uint8_t tiers, const char* entry, std::uint32_t hash,
             std::size_t commentSize);
  void Serve(Slot&, std::size_t tier, std::size_t commentSize);

  SlotArray slots_;
  std::size_t slotCount_ = 0;  // a power of two, or 0
  std::size_t size_ = 0;       // entries of all tiers, an entry counted in each tier it serves
  std::size_t used_ = 0;       // slots ever taken since the last rehash
  std::size_t emptied_ = 0;    // of those, the slots whose tiers were all cleared
  std::array<std::size_t, kTiers> sizes_{}, commentBytes_{};
  std::array<std::unique_ptr<TextArena>, kTiers> arenas_;
  // Tiers whose blocks hold entries of another tier too, and such blocks of
  // tiers cleared meanwhile.
  std::array<bool, kTiers> sharedFrom_{};
  std::vector<std::unique_ptr<TextArena>> retired_;
};

}  // namespace marlgate
