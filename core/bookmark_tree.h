// The one in-memory store of folders and links under a single root node.
//
// Keys are unique across the whole tree and compare exactly. Children keep
// the order of their adds. Add and Item are O(1) through a hash index that
// holds node ids only. Keys and texts live in one growing arena of large
// blocks, so a read of many links makes few allocations and little memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "io/hash.h"

namespace marlgate {

class TextArena;

using NodeId = std::size_t;  // stable while the tree lives

// When a bookmark was added and last changed, in seconds since 1970 (UTC);
// 0 where the source does not tell.
struct NodeDates {
  std::int64_t added = 0, changed = 0;
};

class BookmarkTree {
 public:
  BookmarkTree();
  ~BookmarkTree();
  BookmarkTree(BookmarkTree&&) noexcept;
  BookmarkTree& operator=(BookmarkTree&&) noexcept;

  void Clear();
  // Appends a node as the last child of the node keyed `parentKey`, or as a
  // top-level node without one. Refuses an empty key, a key in use and an
  // unknown parent; the tree is then unchanged.
  std::optional<NodeId> Add(std::optional<std::string_view> parentKey, std::string_view key,
                            std::string_view text);
  std::optional<NodeId> Item(std::string_view key) const;
  // Key and text without a copy; the views stay valid until Clear.
  std::string_view Key(NodeId id) const { return KeyView(id); }
  std::string_view Text(NodeId id) const { return TextView(id); }
  std::optional<NodeId> Parent(NodeId) const;
  std::optional<NodeId> Child(NodeId) const;  // first child
  std::optional<NodeId> Next(NodeId) const;   // next sibling
  std::size_t Children(NodeId) const;
  std::size_t Count() const;  // all nodes

  // The same, under the names the walkers use.
  std::string_view KeyView(NodeId) const;
  std::string_view TextView(NodeId) const;
  // A key with its hash, for the readers' fast path below.
  struct HashedKey {
    std::string_view key;
    std::size_t hash;
  };
  // Hashes the key and starts fetching its index slot from memory, so that
  // an add of it a little later does not wait for it.
  HashedKey Prepare(std::string_view key) const;
  // Add under a parent already looked up; same rules as Add.
  std::optional<NodeId> AddChild(NodeId parent, HashedKey key, std::string_view text);
  // A key and text copied into the tree's own storage ahead of their add,
  // for a reader that must let go of its line first; valid until Clear. Their
  // add copies nothing; what a refused add leaves there is not reused.
  struct KeptPair {
    HashedKey key;
    std::string_view text;
  };
  KeptPair Keep(std::string_view key, std::string_view text);
  std::optional<NodeId> AddChild(NodeId parent, const KeptPair& kept);
  std::optional<NodeId> AddChild(NodeId parent, std::string_view key, std::string_view text);
  std::optional<NodeId> LastChild(NodeId) const;
  // A key "_" + name, or "_" + name + " (n)" for the first free n, for a new
  // folder. Remembers where the numbering of each name stopped: keys are
  // only removed by Clear, so every number below that is still taken.
  std::string FreeFolderKey(std::string_view name) const;
  // Reserves room for `nodes` nodes, up to a cap, and sizes the index for
  // them (a hint; the tree grows as needed).
  void Reserve(std::size_t nodes);

  // A node's dates; a date before 1970 or past 2105 is not kept (unknown).
  void SetDates(NodeId, NodeDates);
  NodeDates Dates(NodeId) const;
  // A node's tags, joined by ", " (empty: none), copied into the tree.
  void SetTags(NodeId, std::string_view joined);
  std::string_view Tags(NodeId) const;

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;
  struct Node {
    const char* bytes = nullptr;  // the key, then the text, in the arena
    std::uint32_t keyLength = 0, textLength = 0;
    std::uint32_t parent = kNone, firstChild = kNone, lastChild = kNone, next = kNone;
    std::uint32_t children = 0;
    // Seconds since 1970, 0 for unknown: whole seconds until 2106 in the
    // room of one pointer. Tags are rare: an index into tagTexts_.
    std::uint32_t added = 0, changed = 0;
    std::uint32_t tags = kNone;
  };
  // Open addressing with a keyed hash and triangular probing (NextProbe). A slot keeps the key's
  // hash beside the node id, so a probe rarely has to touch the node's key, and growing needs no
  // rehash.
  struct Slot {
    std::uint32_t id = kNone;
    std::uint32_t hash = 0;
  };

  // The walkers call these for every node: they are inline, and the error
  // of an unknown id is out of line.
  const Node& At(NodeId id) const {
    if (id >= nodes_.size()) NoSuchNode();
    return nodes_[id];
  }
  [[noreturn]] static void NoSuchNode();
  // The slot that holds `key`, or the free slot where it belongs.
  std::size_t SlotFor(std::string_view key, std::size_t hash) const;
  std::optional<std::uint32_t> Find(std::string_view key, std::size_t hash) const;
  void Index(std::uint32_t id, std::size_t hash);
  void GrowIndex();
  void Rehash(std::size_t slotCount);
  // `stored`: where key and text already stand in the arena, one behind the
  // other; null to copy them there.
  std::optional<NodeId> Append(std::uint32_t parent, HashedKey key, std::string_view text,
                               const char* stored = nullptr);
  static std::optional<NodeId> Opt(std::uint32_t id) {
    return id == kNone ? std::nullopt : std::optional<NodeId>(id);
  }

  std::vector<Node> nodes_;
  std::vector<std::string_view> tagTexts_;  // in the arena
  std::vector<Slot> slots_;
  std::unique_ptr<TextArena> arena_;
  // Folder name -> the next number to try for it.
  mutable std::unordered_map<std::string, unsigned, TextHash, std::equal_to<>> folderNumbering_;
};

inline std::optional<NodeId> BookmarkTree::Parent(NodeId id) const { return Opt(At(id).parent); }
inline std::optional<NodeId> BookmarkTree::Child(NodeId id) const { return Opt(At(id).firstChild); }
inline std::optional<NodeId> BookmarkTree::LastChild(NodeId id) const {
  return Opt(At(id).lastChild);
}
inline std::optional<NodeId> BookmarkTree::Next(NodeId id) const { return Opt(At(id).next); }
inline std::size_t BookmarkTree::Children(NodeId id) const { return At(id).children; }
inline std::size_t BookmarkTree::Count() const { return nodes_.size(); }

inline std::string_view BookmarkTree::KeyView(NodeId id) const {
  const Node& node = At(id);
  return {node.bytes, node.keyLength};
}

inline std::string_view BookmarkTree::TextView(NodeId id) const {
  const Node& node = At(id);
  return {node.bytes + node.keyLength, node.textLength};
}

}  // namespace marlgate
