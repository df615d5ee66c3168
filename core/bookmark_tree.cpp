#include "core/bookmark_tree.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <stdexcept>

#include "core/constants.h"
#include "io/arena.h"
#include "io/hash.h"
#include "io/memory.h"
#include "io/text.h"

namespace marlgate {

namespace {
std::size_t HashKey(std::string_view key) { return HashBytes(key); }
constexpr std::size_t kInitialSlots = 64;
// Room for four million nodes: over 1 GB of bookmark file, a 64 MiB index.
constexpr std::size_t kMostNodesReserved = std::size_t{1} << 22;
// The index is kept at most two thirds full: probes stay short (most end in
// the home slot's cache line), and a million links take 2^21 slots, not 2^22.
constexpr bool IndexTooFull(std::size_t nodes, std::size_t slots) { return nodes * 3 > slots * 2; }
}  // namespace

BookmarkTree::BookmarkTree() = default;
BookmarkTree::~BookmarkTree() = default;
BookmarkTree::BookmarkTree(BookmarkTree&&) noexcept = default;
BookmarkTree& BookmarkTree::operator=(BookmarkTree&&) noexcept = default;

// Everything goes back: a tree is cleared when a read failed or ran out of
// memory, and the next read sets its own room aside.
void BookmarkTree::Clear() { *this = BookmarkTree(); }

void BookmarkTree::ReleaseUnused() {
  nodesFaultedAhead_.Wait();
  ReleasePages(nodes_.data() + nodes_.size(), (nodes_.capacity() - nodes_.size()) * sizeof(Node));
  arena_.ReleaseUnused();
}

void BookmarkTree::Reserve(std::size_t nodes) {
  // Estimates come from a file's first bytes, which a file can belie (short
  // lines first, one huge line after): what is set aside up front is capped,
  // and a larger tree grows as it is read.
  nodes = std::min(nodes, kMostNodesReserved);
  nodes_.reserve(nodes);
  AdviseHugePages(nodes_.data(), nodes_.capacity() * sizeof(Node));
  nodesFaultedAhead_.Start(nodes_.data(), nodes_.capacity() * sizeof(Node));
  std::size_t wanted = kInitialSlots;
  while (IndexTooFull(nodes, wanted)) wanted *= 2;
  if (wanted > slots_.size()) Rehash(wanted);
}

BookmarkTree::HashedKey BookmarkTree::Prepare(std::string_view key) const {
  const std::size_t hash = HashKey(key);
  if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  return {key, hash};
}

inline std::size_t BookmarkTree::SlotFor(std::string_view key, std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const auto tag = static_cast<std::uint32_t>(hash);
  std::size_t slot = hash & mask, step = 0;
  for (; slots_[slot].id != kNone; slot = NextProbe(slot, step, mask))
    if (slots_[slot].hash == tag && KeyView(slots_[slot].id) == key) break;
  return slot;
}

std::optional<std::uint32_t> BookmarkTree::Find(std::string_view key, std::size_t hash) const {
  if (slots_.empty()) return std::nullopt;
  const std::uint32_t id = slots_[SlotFor(key, hash)].id;
  return id == kNone ? std::nullopt : std::optional<std::uint32_t>(id);
}

void BookmarkTree::Index(std::uint32_t id, std::size_t hash) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = hash & mask, step = 0;
  while (slots_[slot].id != kNone) slot = NextProbe(slot, step, mask);
  slots_[slot] = {id, static_cast<std::uint32_t>(hash)};
}

void BookmarkTree::Rehash(std::size_t slotCount) {
  std::vector<Slot> old;
  old.reserve(slotCount);
  AdviseHugePages(old.data(), slotCount * sizeof(Slot));
  old.resize(slotCount);
  old.swap(slots_);
  // The low bits of the stored hash are all a slot needs once the table
  // has at most 2^32 slots.
  for (const Slot& s : old)
    if (s.id != kNone) Index(s.id, s.hash);
}

void BookmarkTree::GrowIndex() { Rehash(slots_.empty() ? kInitialSlots : slots_.size() * 2); }

// Inline in the adds: the readers call one of them for every link.
inline std::optional<NodeId> BookmarkTree::Append(std::uint32_t parent, HashedKey key,
                                                  std::string_view text,
                                                  std::optional<TextArena::Place> stored) {
  const std::size_t count = nodes_.size();
  if (key.key.empty() || count >= kNone - 1 || key.key.size() >= kNone || text.size() >= kNone)
    return std::nullopt;
  if (IndexTooFull(count + 1, slots_.size())) GrowIndex();
  const std::size_t slot = SlotFor(key.key, key.hash);
  if (slots_[slot].id != kNone) return std::nullopt;  // the key is in use

  // What can throw comes first, so that a failed add leaves the tree as it was.
  const TextArena::Place bytes = stored ? *stored : arena_.StoreWithPlace(key.key, text).place;
  Branch* siblings = parent == kNone ? nullptr : &BranchOf(parent);
  const auto id = static_cast<std::uint32_t>(count);
  nodes_.push_back({.bytes = bytes,
                    .keyLength = static_cast<std::uint32_t>(key.key.size()),
                    .textLength = static_cast<std::uint32_t>(text.size()),
                    .parent = parent});
  slots_[slot] = {id, static_cast<std::uint32_t>(key.hash)};
  if (siblings) {
    if (siblings->lastChild == kNone)
      siblings->firstChild = id;
    else
      nodes_[siblings->lastChild].next = id;
    siblings->lastChild = id;
    ++siblings->children;
  }
  return id;
}

std::optional<NodeId> BookmarkTree::Add(std::optional<std::string_view> parentKey,
                                        std::string_view key, std::string_view text) {
  std::uint32_t parent = kNone;
  if (parentKey) {
    const auto found = Find(*parentKey, HashKey(*parentKey));
    if (!found) return std::nullopt;
    parent = *found;
  }
  return Append(parent, {key, HashKey(key)}, text);
}

std::optional<NodeId> BookmarkTree::AddChild(NodeId parent, HashedKey key, std::string_view text) {
  if (parent >= nodes_.size()) return std::nullopt;
  return Append(static_cast<std::uint32_t>(parent), key, text);
}

std::optional<NodeId> BookmarkTree::AddChild(NodeId parent, std::string_view key,
                                             std::string_view text) {
  return AddChild(parent, HashedKey{key, HashKey(key)}, text);
}

BookmarkTree::KeptPair BookmarkTree::Keep(std::string_view key, std::string_view text) {
  const auto [bytes, place] = arena_.StoreWithPlace(key, text);
  return {Prepare({bytes, key.size()}), {bytes + key.size(), text.size()}, place};
}

std::optional<NodeId> BookmarkTree::AddChild(NodeId parent, const KeptPair& kept) {
  if (parent >= nodes_.size()) return std::nullopt;
  return Append(static_cast<std::uint32_t>(parent), kept.key, kept.text, kept.place);
}

BookmarkTree::Branch& BookmarkTree::NewBranch(std::uint32_t id) {
  Branch& branch = branches_.emplace_back();
  nodes_[id].branch = static_cast<std::uint32_t>(branches_.size() - 1);
  return branch;
}

std::optional<NodeId> BookmarkTree::Item(std::string_view key) const {
  const auto found = Find(key, HashKey(key));
  return found ? std::optional<NodeId>(*found) : std::nullopt;
}

void BookmarkTree::SetTags(NodeId id, std::string_view joined) {
  const std::uint32_t had = At(id).branch;
  if (joined.empty() || joined.size() >= kNone) {
    if (had != kNone) branches_[had].tagsLength = 0;
    return;
  }
  const TextArena::Place tags = arena_.StoreWithPlace(joined, {}).place;
  Branch& branch = BranchOf(static_cast<std::uint32_t>(id));
  branch.tags = tags;
  branch.tagsLength = static_cast<std::uint32_t>(joined.size());
}

std::string_view BookmarkTree::Tags(NodeId id) const {
  const Branch* branch = FindBranch(id);
  if (!branch || branch->tagsLength == 0) return {};
  return {arena_.At(branch->tags), branch->tagsLength};
}

void BookmarkTree::NoSuchNode() { throw std::out_of_range("no such bookmark node"); }

std::string BookmarkTree::FreeFolderKey(std::string_view name) const {
  std::string key;
  key.reserve(name.size() + 9);
  key += kFolderKeyPrefix;
  key += name;
  // A name in the numbering table has its plain key taken already.
  auto memo = folderNumbering_.find(name);
  if (memo == folderNumbering_.end()) {
    if (!Item(key)) return key;
    memo = folderNumbering_.emplace(std::string(name), 1u).first;
  }
  const std::size_t plainLength = key.size();
  unsigned n = memo->second;
  for (;; ++n) {
    key.resize(plainLength);
    key += " (";
    char digits[12];
    key.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
    key += ')';
    if (n > kFolderKeyLastNumber || !Item(key)) break;
  }
  memo->second = n;
  return key;
}

}  // namespace marlgate
