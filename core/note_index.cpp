#include "core/note_index.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "core/constants.h"
#include "io/arena.h"
#include "io/hash.h"
#include "io/memory.h"
#include "io/text.h"

namespace marlgate {

namespace {

constexpr std::size_t kSmallestIndex = 16;

// Slots for `entries` entries with the index at most three quarters full.
std::size_t SlotsFor(std::size_t entries) {
  std::size_t slots = kSmallestIndex;
  while (slots / 4 * 3 < entries) slots *= 2;
  return slots;
}

// Whether `slots` slots hold `entries` entries at most three quarters full
// (SlotsFor(entries) <= slots), without SlotsFor's loop: an add asks it.
bool Fits(std::size_t entries, std::size_t slots) { return entries <= slots / 4 * 3; }

std::uint32_t ReadWord(const char* at) {
  std::uint32_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

void WriteWord(char* at, std::uint32_t word) { std::memcpy(at, &word, sizeof word); }

// An entry: the key's length; a word of flags and the comment's length; the
// origin, only where it is not 0 (a page target's own page is page 0); the
// comment's length, only where it does not fit beside the flags; then the
// key and the comment, which is left out where it is the placeholder (most
// links of a page have it).
constexpr std::size_t kWord = sizeof(std::uint32_t);
constexpr std::uint32_t kHasOrigin = 1u << 31;
constexpr std::uint32_t kIsPlaceholder = 1u << 30;
constexpr std::uint32_t kLongComment = 1u << 16;
constexpr std::uint32_t kShortLength = kLongComment - 1;

std::size_t KeyOffset(std::uint32_t form) {
  return 2 * kWord + (form & kHasOrigin ? kWord : 0) + (form & kLongComment ? kWord : 0);
}

std::uint8_t TierBit(std::size_t tier) { return static_cast<std::uint8_t>(1u << tier); }

constexpr std::size_t kLineBytes = 64;

}  // namespace

// A key's slots in the order they are tried: the eight of its home cache
// line first, from the one its hash names round to the one before it (so
// that keys of one line start apart and a probe mostly ends at once), then
// those of the lines a triangular sequence of lines reaches (every line
// once, as NextProbe does with slots), so that nearly every key is found or
// missed in the one line its hash names, which a look-up ahead has fetched.
class NoteIndex::SlotSequence {
 public:
  static constexpr std::size_t kPerLine = kLineBytes / sizeof(Slot);
  SlotSequence(std::uint32_t hash, std::size_t mask)
      : mask_(mask), line_(hash & mask & ~(kPerLine - 1)), at_(hash & mask), start_(at_) {}
  std::size_t operator*() const { return at_; }
  void Next() {
    at_ = line_ | ((at_ + 1) & (kPerLine - 1));
    if (at_ != start_) return;
    line_ = (line_ + ++step_ * kPerLine) & mask_;
    at_ = start_ = line_;
  }

 private:
  std::size_t mask_, line_, at_, start_, step_ = 0;
};

NoteIndex::NoteIndex() = default;
NoteIndex::~NoteIndex() = default;

NoteIndex::NoteIndex(NoteIndex&& other) noexcept
    : slots_(std::move(other.slots_)),
      slotCount_(std::exchange(other.slotCount_, 0)),
      size_(std::exchange(other.size_, 0)),
      used_(std::exchange(other.used_, 0)),
      emptied_(std::exchange(other.emptied_, 0)),
      sizes_(std::exchange(other.sizes_, {})),
      commentBytes_(std::exchange(other.commentBytes_, {})),
      arenas_(std::move(other.arenas_)),
      sharedFrom_(std::exchange(other.sharedFrom_, {})),
      retired_(std::move(other.retired_)) {}

NoteIndex& NoteIndex::operator=(NoteIndex&& other) noexcept {
  slots_ = std::move(other.slots_);
  slotCount_ = std::exchange(other.slotCount_, 0);
  size_ = std::exchange(other.size_, 0);
  used_ = std::exchange(other.used_, 0);
  emptied_ = std::exchange(other.emptied_, 0);
  sizes_ = std::exchange(other.sizes_, {});
  commentBytes_ = std::exchange(other.commentBytes_, {});
  arenas_ = std::move(other.arenas_);
  sharedFrom_ = std::exchange(other.sharedFrom_, {});
  retired_ = std::move(other.retired_);
  return *this;
}

// Callers look at the hash first, inline. Keys of pages and trees are
// mostly spelled alike: the bytes are compared as they stand first, letter
// case ignored only where they differ.
bool NoteIndex::Holds(const Slot& slot, std::string_view key, std::uint32_t hash) {
  if (!slot.MayHold(hash)) return false;
  const char* entry = slot.Entry();
  if (ReadWord(entry) != key.size()) return false;
  const char* stored = entry + KeyOffset(ReadWord(entry + kWord));
  return std::memcmp(stored, key.data(), key.size()) == 0 ||
         EqualsNoCase(std::string_view(stored, key.size()), key);
}

std::string_view NoteIndex::KeyIn(const char* entry) {
  return std::string_view(entry + KeyOffset(ReadWord(entry + kWord)), ReadWord(entry));
}

std::uint32_t NoteIndex::Hash(std::string_view key) {
  return static_cast<std::uint32_t>(HashNoCase(key));
}

NoteIndex::Found NoteIndex::FoundIn(const char* entry) {
  const std::uint32_t keyLength = ReadWord(entry);
  const std::uint32_t form = ReadWord(entry + kWord);
  const char* at = entry + 2 * kWord;
  std::uint32_t origin = 0;
  if (form & kHasOrigin) {
    origin = ReadWord(at);
    at += kWord;
  }
  if (form & kIsPlaceholder) return Found{kNoComment, origin};
  std::size_t commentLength = form & kShortLength;
  if (form & kLongComment) {
    commentLength = ReadWord(at);
    at += kWord;
  }
  return Found{std::string_view(at + keyLength, commentLength), origin};
}

// Inline in its two callers: the batch look-up calls it for every key.
[[gnu::always_inline]] inline const NoteIndex::Slot* NoteIndex::FirstSlot(
    std::string_view key, std::uint32_t hash) const {
  if (size_ == 0) return nullptr;
  const std::size_t mask = slotCount_ - 1;
  const Slot* best = nullptr;
  // An emptied slot's best tier is past every tier.
  int bestTier = static_cast<int>(kTiers);
  for (SlotSequence i(hash, mask);; i.Next()) {
    const Slot& slot = slots_[*i];
    if (!slot.Used()) return best;
    const int tier = std::countr_zero(slot.Tiers() | (1u << 8));
    if (slot.MayHold(hash) && tier < bestTier && Holds(slot, key, hash)) {
      best = &slot;
      bestTier = tier;
      if (tier == 0) return best;
    }
  }
}

std::optional<NoteIndex::Found> NoteIndex::First(std::string_view key, std::uint32_t hash) const {
  const Slot* slot = FirstSlot(key, hash);
  if (!slot) return std::nullopt;
  return FoundIn(slot->Entry());
}

std::optional<NoteIndex::Found> NoteIndex::In(std::size_t tier, std::string_view key,
                                              std::uint32_t hash) const {
  if (sizes_[tier] == 0) return std::nullopt;
  const std::size_t mask = slotCount_ - 1;
  const std::uint8_t bit = TierBit(tier);
  for (SlotSequence i(hash, mask);; i.Next()) {
    const Slot& slot = slots_[*i];
    if (!slot.Used()) return std::nullopt;
    if (slot.MayHold(hash) && (slot.Tiers() & bit) && Holds(slot, key, hash))
      return FoundIn(slot.Entry());
  }
}

void NoteIndex::FirstOfMany(std::span<const Asked> asked,
                            std::span<std::optional<Found>> found) const {
  if (size_ == 0) {
    for (std::size_t i = 0; i < asked.size(); ++i) found[i].reset();
    return;
  }
  const std::size_t mask = slotCount_ - 1;
  for (const Asked& a : asked) __builtin_prefetch(&slots_[*SlotSequence(a.hash, mask)]);
  // The slots have arrived, or are on their way, while the others were
  // asked for: the entries of the slots that may hold each key are fetched
  // next, all together.
  for (const Asked& a : asked) {
    for (SlotSequence i(a.hash, mask);; i.Next()) {
      const Slot& slot = slots_[*i];
      if (!slot.Used()) break;
      if (slot.MayHold(a.hash) && slot.Tiers()) __builtin_prefetch(slot.Entry());
    }
  }
  for (std::size_t i = 0; i < asked.size(); ++i) {
    const Slot* slot = FirstSlot(asked[i].key, asked[i].hash);
    found[i] = slot ? std::optional<Found>(FoundIn(slot->Entry())) : std::nullopt;
  }
}

void NoteIndex::Prefetch(std::uint32_t hash) const {
  if (slotCount_ > 0) __builtin_prefetch(&slots_[*SlotSequence(hash, slotCount_ - 1)]);
}

void NoteIndex::MakeRoom() {
  if (!Fits(used_ + 1, slotCount_)) Rehash(SlotsFor(used_ - emptied_ + 1));
}

NoteIndex::Probe NoteIndex::Seek(std::uint8_t wanted, std::string_view key,
                                 std::uint32_t hash) const {
  Probe probe;
  bool freeSeen = false;
  SlotSequence i(hash, slotCount_ - 1);
  for (; slots_[*i].Used(); i.Next()) {
    const Slot& slot = slots_[*i];
    if (!slot.Tiers() && !freeSeen) {
      probe.free = *i;
      freeSeen = true;
    }
    const std::uint8_t tiers = slot.Tiers() & wanted & ~probe.held;
    if (!slot.MayHold(hash) || !tiers || !Holds(slot, key, hash)) continue;
    probe.held |= tiers;
    for (unsigned left = tiers; left; left &= left - 1) probe.holding[std::countr_zero(left)] = *i;
  }
  if (!freeSeen) probe.free = *i;
  return probe;
}

const char* NoteIndex::NewEntry(std::size_t tier, std::string_view key, std::string_view comment,
                                std::uint32_t origin) {
  if (size_ >= UINT32_MAX || key.size() >= UINT32_MAX || comment.size() >= UINT32_MAX)
    throw std::length_error("comments table is full");
  std::unique_ptr<TextArena>& arena = arenas_[tier];
  if (!arena) arena = std::make_unique<TextArena>();
  const bool placeholder = comment == kNoComment;
  const std::string_view stored = placeholder ? std::string_view() : comment;
  std::uint32_t form = placeholder ? kIsPlaceholder : 0;
  if (origin != 0) form |= kHasOrigin;
  const bool longComment = stored.size() > kShortLength;
  form |= longComment ? kLongComment : static_cast<std::uint32_t>(stored.size());
  const std::size_t keyOffset = KeyOffset(form);
  char* entry = arena->Allocate(keyOffset + key.size() + stored.size());
  // Never so on the systems this runs on; a slot could not point at it.
  if (reinterpret_cast<std::uintptr_t>(entry) >> Slot::kAddressBits) throw std::bad_alloc();
  WriteWord(entry, static_cast<std::uint32_t>(key.size()));
  WriteWord(entry + kWord, form);
  char* at = entry + 2 * kWord;
  if (origin != 0) {
    WriteWord(at, origin);
    at += kWord;
  }
  if (longComment) WriteWord(at, static_cast<std::uint32_t>(stored.size()));
  if (!key.empty()) std::memcpy(entry + keyOffset, key.data(), key.size());
  if (!stored.empty()) std::memcpy(entry + keyOffset + key.size(), stored.data(), stored.size());
  return entry;
}

void NoteIndex::Serve(Slot& slot, std::size_t tier, std::size_t commentSize) {
  slot.SetTiers(slot.Tiers() | TierBit(tier));
  ++size_;
  ++sizes_[tier];
  commentBytes_[tier] += commentSize;
}

// `tiers` holds one tier or two; the entry lies in the blocks of the lowest.
void NoteIndex::Place(std::size_t at, std::uint8_t tiers, const char* entry, std::uint32_t hash,
                      std::size_t commentSize) {
  Slot& slot = slots_[at];
  if (!slot.Used())
    ++used_;
  else
    --emptied_;
  slot = Slot(entry, hash, 0);
  for (std::size_t tier = 0; tier < kTiers; ++tier)
    if (tiers & TierBit(tier)) Serve(slot, tier, commentSize);
}

bool NoteIndex::AddIfAbsent(std::size_t tier, std::string_view key, std::uint32_t hash,
                            std::string_view comment, std::uint32_t origin) {
  MakeRoom();
  const Probe probe = Seek(TierBit(tier), key, hash);
  if (probe.held) return false;
  Place(probe.free, TierBit(tier), NewEntry(tier, key, comment, origin), hash, comment.size());
  return true;
}

void NoteIndex::AddToTwoTiers(std::size_t lasting, std::size_t own, std::string_view key,
                              std::uint32_t hash, std::string_view comment, std::uint32_t origin) {
  MakeRoom();
  const Probe probe = Seek(TierBit(lasting) | TierBit(own), key, hash);
  const bool lastingHolds = probe.held & TierBit(lasting);
  const bool ownHolds = probe.held & TierBit(own);
  if (lastingHolds && ownHolds) return;
  if (!lastingHolds && !ownHolds) {
    sharedFrom_[lasting] = true;
    Place(probe.free, TierBit(lasting) | TierBit(own), NewEntry(lasting, key, comment, origin),
          hash, comment.size());
  } else if (!lastingHolds) {
    Place(probe.free, TierBit(lasting), NewEntry(lasting, key, comment, origin), hash,
          comment.size());
  } else {
    // A page read again: what it gave the lasting tier before serves the
    // own tier too where it is the same.
    Slot& held = slots_[probe.holding[lasting]];
    const Found found = FoundIn(held.Entry());
    if (found.comment == comment && found.origin == origin) {
      sharedFrom_[lasting] = true;
      Serve(held, own, comment.size());
    } else {
      Place(probe.free, TierBit(own), NewEntry(own, key, comment, origin), hash, comment.size());
    }
  }
}

void NoteIndex::Reserve(std::size_t more) {
  if (!Fits(used_ + more, slotCount_)) Rehash(SlotsFor(used_ - emptied_ + more));
}

void NoteIndex::ReleaseUnused() {
  for (const auto& arena : arenas_)
    if (arena) arena->ReleaseUnused();
}

void NoteIndex::Clear() {
  slots_.reset();
  slotCount_ = 0;
  size_ = 0;
  used_ = 0;
  emptied_ = 0;
  sizes_ = {};
  commentBytes_ = {};
  for (auto& arena : arenas_) arena.reset();
  sharedFrom_ = {};
  retired_.clear();
}

// In place: a slot left without tiers stays taken, so that the probe
// sequences through it still reach the keys behind it.
void NoteIndex::Clear(std::size_t tier) {
  if (sizes_[tier] == 0) return;
  if (sizes_[tier] == size_) return Clear();
  const std::uint8_t bit = TierBit(tier);
  for (std::size_t i = 0; i < slotCount_; ++i) {
    Slot& slot = slots_[i];
    if (!(slot.Tiers() & bit)) continue;
    slot.SetTiers(slot.Tiers() & static_cast<std::uint8_t>(~bit));
    if (!slot.Tiers()) ++emptied_;
  }
  size_ -= sizes_[tier];
  sizes_[tier] = 0;
  commentBytes_[tier] = 0;
  // Entries of another tier may lie in this tier's blocks: they stay until
  // the whole table is cleared.
  if (sharedFrom_[tier])
    retired_.push_back(std::move(arenas_[tier]));
  else
    arenas_[tier].reset();
  sharedFrom_[tier] = false;
}

void NoteIndex::FreeSlots::operator()(Slot* slots) const { std::free(slots); }

NoteIndex::SlotArray NoteIndex::NewSlots(std::size_t count) {
  const std::size_t bytes = count * sizeof(Slot);
  // Large tables are whole huge pages in size: `count` is a power of two.
  const bool huge = bytes >= kHugePageSize;
  // Each line of slots is a whole cache line: `bytes` is a multiple of it.
  void* memory = std::aligned_alloc(huge ? kHugePageSize : kLineBytes, bytes);
  if (!memory) throw std::bad_alloc();
  if (huge) AdviseHugePages(memory, bytes);
  Slot* slots = static_cast<Slot*>(memory);
  std::uninitialized_fill_n(slots, count, Slot{});
  return SlotArray(slots);
}

void NoteIndex::Insert(const Slot& slot) {
  const std::size_t mask = slotCount_ - 1;
  SlotSequence i(Hash(KeyIn(slot.Entry())), mask);
  while (slots_[*i].Used()) i.Next();
  slots_[*i] = slot;
}

// A slot keeps only a few bits of its key's hash: growing hashes each key
// again, which a page's reserve leaves to the rare page larger than guessed.
void NoteIndex::Rehash(std::size_t slotCount) {
  SlotArray old = std::exchange(slots_, NewSlots(slotCount));
  const std::size_t oldCount = std::exchange(slotCount_, slotCount);
  for (std::size_t i = 0; i < oldCount; ++i)
    if (old[i].Tiers()) Insert(old[i]);
  used_ -= emptied_;
  emptied_ = 0;
}

}  // namespace marlgate
