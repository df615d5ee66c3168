#include "core/note_index.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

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

std::uint32_t ReadWord(const char* at) {
  std::uint32_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

void WriteWord(char* at, std::uint32_t word) { std::memcpy(at, &word, sizeof word); }

constexpr std::size_t kLineBytes = 64;

}  // namespace

// A key's slots in the order they are tried: the four of its home cache line
// first, then those of the lines a triangular sequence of lines reaches
// (every line once, as NextProbe does with slots), so that nearly every key
// is found or missed in the one line its hash names, which a look-up ahead
// has fetched.
class NoteIndex::SlotSequence {
 public:
  static constexpr std::size_t kPerLine = kLineBytes / sizeof(Slot);
  SlotSequence(std::uint32_t hash, std::size_t mask)
      : mask_(mask), line_(hash & mask & ~(kPerLine - 1)), at_(line_) {}
  std::size_t operator*() const { return at_; }
  void Next() {
    if (++at_ - line_ < kPerLine) return;
    line_ = (line_ + ++step_ * kPerLine) & mask_;
    at_ = line_;
  }

 private:
  std::size_t mask_, line_, at_, step_ = 0;
};

NoteIndex::NoteIndex() = default;
NoteIndex::~NoteIndex() = default;

NoteIndex::NoteIndex(NoteIndex&& other) noexcept
    : slots_(std::move(other.slots_)),
      slotCount_(std::exchange(other.slotCount_, 0)),
      size_(std::exchange(other.size_, 0)),
      sizes_(std::exchange(other.sizes_, {})),
      commentBytes_(std::exchange(other.commentBytes_, {})),
      arenas_(std::move(other.arenas_)),
      sharedFrom_(std::exchange(other.sharedFrom_, {})),
      retired_(std::move(other.retired_)) {}

NoteIndex& NoteIndex::operator=(NoteIndex&& other) noexcept {
  slots_ = std::move(other.slots_);
  slotCount_ = std::exchange(other.slotCount_, 0);
  size_ = std::exchange(other.size_, 0);
  sizes_ = std::exchange(other.sizes_, {});
  commentBytes_ = std::exchange(other.commentBytes_, {});
  arenas_ = std::move(other.arenas_);
  sharedFrom_ = std::exchange(other.sharedFrom_, {});
  retired_ = std::move(other.retired_);
  return *this;
}

// Keys of pages and trees are mostly spelled alike: the bytes are compared
// as they stand first, letter case ignored only where they differ.
bool NoteIndex::Holds(const Slot& slot, std::string_view key, std::uint32_t hash) {
  if (slot.hash != hash || slot.keyLength != static_cast<std::uint16_t>(key.size())) return false;
  if (ReadWord(slot.entry) != key.size()) return false;
  const char* stored = slot.entry + kHeader;
  return std::memcmp(stored, key.data(), key.size()) == 0 ||
         EqualsNoCase(std::string_view(stored, key.size()), key);
}

NoteIndex::Found NoteIndex::FoundIn(const char* entry) {
  const std::uint32_t keyLength = ReadWord(entry);
  const std::uint32_t commentLength = ReadWord(entry + sizeof(std::uint32_t));
  return Found{std::string_view(entry + kHeader + keyLength, commentLength),
               ReadWord(entry + 2 * sizeof(std::uint32_t))};
}

const NoteIndex::Slot* NoteIndex::FirstSlot(std::string_view key, std::uint32_t hash) const {
  if (size_ == 0) return nullptr;
  const std::size_t mask = slotCount_ - 1;
  const Slot* best = nullptr;
  for (SlotSequence i(hash, mask);; i.Next()) {
    const Slot& slot = slots_[*i];
    if (!slot.entry) return best;
    if ((!best || slot.tier < best->tier) && Holds(slot, key, hash)) {
      best = &slot;
      if (slot.tier == 0) return best;
    }
  }
}

std::optional<NoteIndex::Found> NoteIndex::First(std::string_view key, std::uint32_t hash) const {
  const Slot* slot = FirstSlot(key, hash);
  if (!slot) return std::nullopt;
  return FoundIn(slot->entry);
}

std::optional<NoteIndex::Found> NoteIndex::In(std::size_t tier, std::string_view key,
                                              std::uint32_t hash) const {
  if (sizes_[tier] == 0) return std::nullopt;
  const std::size_t mask = slotCount_ - 1;
  for (SlotSequence i(hash, mask);; i.Next()) {
    const Slot& slot = slots_[*i];
    if (!slot.entry) return std::nullopt;
    if (slot.tier == tier && Holds(slot, key, hash)) return FoundIn(slot.entry);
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
      if (!slot.entry) break;
      if (slot.hash == a.hash) __builtin_prefetch(slot.entry);
    }
  }
  for (std::size_t i = 0; i < asked.size(); ++i) {
    const Slot* slot = FirstSlot(asked[i].key, asked[i].hash);
    found[i] = slot ? std::optional<Found>(FoundIn(slot->entry)) : std::nullopt;
  }
}

void NoteIndex::Prefetch(std::uint32_t hash) const {
  if (slotCount_ > 0) __builtin_prefetch(&slots_[*SlotSequence(hash, slotCount_ - 1)]);
}

std::optional<std::size_t> NoteIndex::FreeSlotFor(std::size_t tier, std::string_view key,
                                                  std::uint32_t hash) {
  if (SlotsFor(size_ + 1) > slotCount_) Rehash(SlotsFor(size_ + 1));
  SlotSequence i(hash, slotCount_ - 1);
  for (; slots_[*i].entry; i.Next())
    if (slots_[*i].tier == tier && Holds(slots_[*i], key, hash)) return std::nullopt;
  return *i;
}

const char* NoteIndex::NewEntry(std::size_t tier, std::string_view key, std::string_view comment,
                                std::uint32_t origin) {
  if (size_ >= UINT32_MAX || key.size() >= UINT32_MAX || comment.size() >= UINT32_MAX)
    throw std::length_error("comments table is full");
  std::unique_ptr<TextArena>& arena = arenas_[tier];
  if (!arena) arena = std::make_unique<TextArena>();
  char* entry = arena->Allocate(kHeader + key.size() + comment.size());
  WriteWord(entry, static_cast<std::uint32_t>(key.size()));
  WriteWord(entry + sizeof(std::uint32_t), static_cast<std::uint32_t>(comment.size()));
  WriteWord(entry + 2 * sizeof(std::uint32_t), origin);
  if (!key.empty()) std::memcpy(entry + kHeader, key.data(), key.size());
  if (!comment.empty()) std::memcpy(entry + kHeader + key.size(), comment.data(), comment.size());
  return entry;
}

void NoteIndex::Place(std::size_t at, std::size_t tier, const char* entry, std::uint32_t hash,
                      std::string_view key, std::size_t commentSize) {
  slots_[at] =
      Slot{entry, hash, static_cast<std::uint16_t>(key.size()), static_cast<std::uint8_t>(tier)};
  ++size_;
  ++sizes_[tier];
  commentBytes_[tier] += commentSize;
}

bool NoteIndex::AddIfAbsent(std::size_t tier, std::string_view key, std::uint32_t hash,
                            std::string_view comment, std::uint32_t origin) {
  const auto at = FreeSlotFor(tier, key, hash);
  if (!at) return false;
  Place(*at, tier, NewEntry(tier, key, comment, origin), hash, key, comment.size());
  return true;
}

void NoteIndex::AddToTwoTiers(std::size_t lasting, std::size_t own, std::string_view key,
                              std::uint32_t hash, std::string_view comment, std::uint32_t origin) {
  const char* shared = nullptr;
  if (const auto at = FreeSlotFor(lasting, key, hash)) {
    shared = NewEntry(lasting, key, comment, origin);
    Place(*at, lasting, shared, hash, key, comment.size());
  }
  const auto at = FreeSlotFor(own, key, hash);
  if (!at) return;
  if (shared) sharedFrom_[lasting] = true;
  Place(*at, own, shared ? shared : NewEntry(own, key, comment, origin), hash, key, comment.size());
}

void NoteIndex::Reserve(std::size_t entries) {
  if (SlotsFor(entries) > slotCount_) Rehash(SlotsFor(entries));
}

void NoteIndex::Clear() {
  slots_.reset();
  slotCount_ = 0;
  size_ = 0;
  sizes_ = {};
  commentBytes_ = {};
  for (auto& arena : arenas_) arena.reset();
  sharedFrom_ = {};
  retired_.clear();
}

// The other tiers' slots are put into a fresh index of the same size: an
// emptied slot in the middle of a probe sequence would hide the keys behind it.
void NoteIndex::Clear(std::size_t tier) {
  if (sizes_[tier] == 0) return;
  if (sizes_[tier] == size_) return Clear();
  SlotArray old = std::exchange(slots_, NewSlots(slotCount_));
  for (std::size_t i = 0; i < slotCount_; ++i)
    if (old[i].entry && old[i].tier != tier) Insert(old[i]);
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
  SlotSequence i(slot.hash, mask);
  while (slots_[*i].entry) i.Next();
  slots_[*i] = slot;
}

// The slots keep each hash, so growing moves slots without reading an entry.
void NoteIndex::Rehash(std::size_t slotCount) {
  SlotArray old = std::exchange(slots_, NewSlots(slotCount));
  const std::size_t oldCount = std::exchange(slotCount_, slotCount);
  for (std::size_t i = 0; i < oldCount; ++i)
    if (old[i].entry) Insert(old[i]);
}

}  // namespace marlgate
