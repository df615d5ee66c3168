#include "core/bookmark_tree.h"

#include <functional>

#include "core/constants.h"

namespace marlgate {

namespace {
std::size_t HashKey(std::string_view key) { return std::hash<std::string_view>{}(key); }
constexpr std::size_t kInitialSlots = 64;
}  // namespace

std::optional<NodeId> BookmarkTree::Opt(std::uint32_t id) {
  return id == kNone ? std::nullopt : std::optional<NodeId>(id);
}

void BookmarkTree::Clear() {
  nodes_.clear();
  slots_.clear();
  folderNumbering_.clear();
}

void BookmarkTree::Reserve(std::size_t nodes) {
  nodes_.reserve(nodes);
  std::size_t wanted = kInitialSlots;
  while (wanted < nodes * 2) wanted *= 2;
  if (wanted > slots_.size()) {
    slots_.assign(wanted, kNone);
    for (std::uint32_t id = 0; id < nodes_.size(); ++id) Index(id, HashKey(nodes_[id].key));
  }
}

std::optional<std::uint32_t> BookmarkTree::Find(std::string_view key, std::size_t hash) const {
  if (slots_.empty()) return std::nullopt;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t id = slots_[slot];
    if (id == kNone) return std::nullopt;
    if (nodes_[id].key == key) return id;
  }
}

void BookmarkTree::Index(std::uint32_t id, std::size_t hash) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = hash & mask;
  while (slots_[slot] != kNone) slot = (slot + 1) & mask;
  slots_[slot] = id;
}

void BookmarkTree::GrowIndex() {
  // Keep the table at most half full so probes stay short.
  if (!slots_.empty() && nodes_.size() * 2 < slots_.size()) return;
  slots_.assign(slots_.empty() ? kInitialSlots : slots_.size() * 2, kNone);
  for (std::uint32_t id = 0; id < nodes_.size(); ++id) Index(id, HashKey(nodes_[id].key));
}

std::optional<NodeId> BookmarkTree::Add(std::optional<std::string_view> parentKey,
                                        std::string_view key, std::string_view text) {
  if (key.empty()) return std::nullopt;
  const std::size_t hash = HashKey(key);
  if (Find(key, hash)) return std::nullopt;
  std::uint32_t parent = kNone;
  if (parentKey) {
    const auto found = Find(*parentKey, HashKey(*parentKey));
    if (!found) return std::nullopt;
    parent = *found;
  }
  return Append(parent, key, text, hash);
}

std::optional<NodeId> BookmarkTree::AddChild(NodeId parent, std::string_view key,
                                             std::string_view text) {
  if (key.empty() || parent >= nodes_.size()) return std::nullopt;
  const std::size_t hash = HashKey(key);
  if (Find(key, hash)) return std::nullopt;
  return Append(static_cast<std::uint32_t>(parent), key, text, hash);
}

std::optional<NodeId> BookmarkTree::Append(std::uint32_t parent, std::string_view key,
                                           std::string_view text, std::size_t hash) {
  if (nodes_.size() >= kNone - 1) return std::nullopt;
  const auto id = static_cast<std::uint32_t>(nodes_.size());
  Node& node = nodes_.emplace_back();
  node.key = key;
  node.text = text;
  node.parent = parent;
  if (parent != kNone) {
    Node& p = nodes_[parent];
    if (p.lastChild == kNone)
      p.firstChild = id;
    else
      nodes_[p.lastChild].next = id;
    p.lastChild = id;
    ++p.children;
  }
  GrowIndex();
  Index(id, hash);
  return id;
}

std::optional<NodeId> BookmarkTree::Item(std::string_view key) const {
  const auto found = Find(key, HashKey(key));
  return found ? std::optional<NodeId>(*found) : std::nullopt;
}

const std::string& BookmarkTree::Key(NodeId id) const { return nodes_.at(id).key; }
const std::string& BookmarkTree::Text(NodeId id) const { return nodes_.at(id).text; }
std::optional<NodeId> BookmarkTree::Parent(NodeId id) const { return Opt(nodes_.at(id).parent); }
std::optional<NodeId> BookmarkTree::Child(NodeId id) const { return Opt(nodes_.at(id).firstChild); }
std::optional<NodeId> BookmarkTree::LastChild(NodeId id) const {
  return Opt(nodes_.at(id).lastChild);
}
std::optional<NodeId> BookmarkTree::Next(NodeId id) const { return Opt(nodes_.at(id).next); }
std::size_t BookmarkTree::Children(NodeId id) const { return nodes_.at(id).children; }
std::size_t BookmarkTree::Count() const { return nodes_.size(); }

std::string BookmarkTree::FreeFolderKey(std::string_view name) const {
  std::string key;
  key.reserve(name.size() + 8);
  key += kFolderKeyPrefix;
  key += name;
  if (!Item(key)) return key;
  const std::size_t plainLength = key.size();
  auto [memo, inserted] = folderNumbering_.try_emplace(std::string(name), 1u);
  unsigned n = memo->second;
  for (;; ++n) {
    key.resize(plainLength);
    key += " (" + std::to_string(n) + ")";
    if (n > kFolderKeyLastNumber || !Item(key)) break;
  }
  memo->second = n;
  return key;
}

}  // namespace marlgate
