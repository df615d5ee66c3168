#include "core/comments_table.h"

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

std::uint32_t HashOf(std::string_view url) { return static_cast<std::uint32_t>(HashNoCase(url)); }

// Slots for `entries` entries with the index at most three quarters full.
std::size_t SlotsFor(std::size_t entries) {
  std::size_t slots = kSmallestIndex;
  while (slots / 4 * 3 < entries) slots *= 2;
  return slots;
}

}  // namespace

CommentsTable::CommentsTable() = default;
CommentsTable::~CommentsTable() = default;
CommentsTable::CommentsTable(CommentsTable&& other) noexcept
    : entries_(std::move(other.entries_)),
      slots_(std::move(other.slots_)),
      slotCount_(std::exchange(other.slotCount_, 0)),
      arena_(std::move(other.arena_)) {}

CommentsTable& CommentsTable::operator=(CommentsTable&& other) noexcept {
  entries_ = std::move(other.entries_);
  slots_ = std::move(other.slots_);
  slotCount_ = std::exchange(other.slotCount_, 0);
  arena_ = std::move(other.arena_);
  return *this;
}

std::optional<std::string> CommentsTable::Find(std::string_view url) const {
  const auto comment = Lookup(url);
  return comment ? std::optional<std::string>(*comment) : std::nullopt;
}

std::optional<std::string_view> CommentsTable::Lookup(std::string_view url) const {
  if (entries_.empty()) return std::nullopt;
  const Slot& slot = slots_[Probe(url, HashOf(url))];
  if (slot.entry == kEmpty) return std::nullopt;
  const Entry& entry = entries_[slot.entry];
  return std::string_view(entry.bytes + entry.urlLength, entry.commentLength);
}

bool CommentsTable::AddIfAbsent(std::string_view url, std::string_view comment) {
  return AddIfAbsent(HashedUrl{url, HashOf(url)}, comment);
}

CommentsTable::HashedUrl CommentsTable::Prepare(std::string_view url) const {
  const std::uint32_t hash = HashOf(url);
  if (slotCount_ > 0) __builtin_prefetch(&slots_[hash & (slotCount_ - 1)]);
  return HashedUrl{url, hash};
}

bool CommentsTable::AddIfAbsent(HashedUrl url, std::string_view comment) {
  if (SlotsFor(entries_.size() + 1) > slotCount_) Rehash(SlotsFor(entries_.size() + 1));
  Slot& slot = slots_[Probe(url.url, url.hash)];
  if (slot.entry != kEmpty) return false;
  if (entries_.size() >= kEmpty) throw std::length_error("comments table is full");
  if (!arena_) arena_ = std::make_unique<TextArena>();
  entries_.push_back(Entry{arena_->Store(url.url, comment), url.url.size(), comment.size()});
  slot = Slot{url.hash, static_cast<std::uint32_t>(entries_.size() - 1)};
  return true;
}

void CommentsTable::Reserve(std::size_t entries) {
  entries_.reserve(entries);
  if (SlotsFor(entries) > slotCount_) Rehash(SlotsFor(entries));
}

void CommentsTable::Clear() {
  entries_ = {};
  slots_.reset();
  slotCount_ = 0;
  arena_.reset();
}

std::size_t CommentsTable::Probe(std::string_view url, std::uint32_t hash) const {
  const std::size_t mask = slotCount_ - 1;
  for (std::size_t i = hash & mask, step = 0;; i = NextProbe(i, step, mask)) {
    const Slot& slot = slots_[i];
    if (slot.entry == kEmpty) return i;
    if (slot.hash != hash) continue;
    const Entry& entry = entries_[slot.entry];
    if (EqualsNoCase(std::string_view(entry.bytes, entry.urlLength), url)) return i;
  }
}

void CommentsTable::FreeSlots::operator()(Slot* slots) const { std::free(slots); }

CommentsTable::SlotArray CommentsTable::NewSlots(std::size_t count) {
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
void CommentsTable::Rehash(std::size_t slotCount) {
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
