#include "core/note_index.h"

#include <algorithm>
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

}  // namespace

NoteIndex::NoteIndex() = default;
NoteIndex::~NoteIndex() = default;
NoteIndex::NoteIndex(NoteIndex&& other) noexcept
    : entries_(std::move(other.entries_)),
      slots_(std::move(other.slots_)),
      slotCount_(std::exchange(other.slotCount_, 0)),
      arena_(std::move(other.arena_)) {}

NoteIndex& NoteIndex::operator=(NoteIndex&& other) noexcept {
  entries_ = std::move(other.entries_);
  slots_ = std::move(other.slots_);
  slotCount_ = std::exchange(other.slotCount_, 0);
  arena_ = std::move(other.arena_);
  return *this;
}

std::optional<NoteIndex::Found> NoteIndex::Lookup(std::string_view key, std::uint32_t hash) const {
  if (entries_.empty()) return std::nullopt;
  const Slot& slot = slots_[Probe(key, hash)];
  if (slot.entry == kEmpty) return std::nullopt;
  const Entry& entry = entries_[slot.entry];
  return Found{std::string_view(entry.bytes + entry.urlLength, entry.commentLength), entry.origin};
}

void NoteIndex::Prefetch(std::uint32_t hash) const {
  if (slotCount_ > 0) __builtin_prefetch(&slots_[hash & (slotCount_ - 1)]);
}

bool NoteIndex::AddIfAbsent(std::string_view key, std::uint32_t hash, std::string_view comment,
                            std::uint32_t origin) {
  if (SlotsFor(entries_.size() + 1) > slotCount_) Rehash(SlotsFor(entries_.size() + 1));
  Slot& slot = slots_[Probe(key, hash)];
  if (slot.entry != kEmpty) return false;
  if (entries_.size() >= kEmpty) throw std::length_error("comments table is full");
  if (!arena_) arena_ = std::make_unique<TextArena>();
  entries_.push_back(Entry{arena_->Store(key, comment), key.size(), comment.size(), origin});
  slot = Slot{hash, static_cast<std::uint32_t>(entries_.size() - 1)};
  return true;
}

void NoteIndex::Reserve(std::size_t entries) {
  entries_.reserve(entries);
  if (SlotsFor(entries) > slotCount_) Rehash(SlotsFor(entries));
}

void NoteIndex::Clear() {
  entries_ = {};
  slots_.reset();
  slotCount_ = 0;
  arena_.reset();
}

std::size_t NoteIndex::Probe(std::string_view url, std::uint32_t hash) const {
  const std::size_t mask = slotCount_ - 1;
  for (std::size_t i = hash & mask, step = 0;; i = NextProbe(i, step, mask)) {
    const Slot& slot = slots_[i];
    if (slot.entry == kEmpty) return i;
    if (slot.hash != hash) continue;
    const Entry& entry = entries_[slot.entry];
    if (EqualsNoCase(std::string_view(entry.bytes, entry.urlLength), url)) return i;
  }
}

void NoteIndex::FreeSlots::operator()(Slot* slots) const { std::free(slots); }

NoteIndex::SlotArray NoteIndex::NewSlots(std::size_t count) {
  const std::size_t bytes = count * sizeof(Slot);
  // Large tables are whole huge pages in size: `count` is a power of two.
  const bool huge = bytes >= kHugePageSize;
  void* memory = huge ? std::aligned_alloc(kHugePageSize, bytes) : std::malloc(bytes);
  if (!memory) throw std::bad_alloc();
  if (huge) AdviseHugePages(memory, bytes);
  Slot* slots = static_cast<Slot*>(memory);
  std::uninitialized_fill_n(slots, count, Slot{});
  return SlotArray(slots);
}

// The slots keep each hash, so growing moves slots without touching a URL.
void NoteIndex::Rehash(std::size_t slotCount) {
  SlotArray grown = NewSlots(slotCount);
  const std::size_t mask = slotCount - 1;
  for (std::size_t old = 0; old < slotCount_; ++old) {
    const Slot& slot = slots_[old];
    if (slot.entry == kEmpty) continue;
    std::size_t i = slot.hash & mask, step = 0;
    while (grown[i].entry != kEmpty) i = NextProbe(i, step, mask);
    grown[i] = slot;
  }
  slots_ = std::move(grown);
  slotCount_ = slotCount;
}

}  // namespace marlgate
