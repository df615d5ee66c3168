// The one in-memory store of folders and links under a single root node.
//
// Keys are unique across the whole tree and compare exactly. Children keep
// the order of their adds. Add and Item are O(1) through a hash index that
// holds node ids only. Keys and texts live in one growing arena of large
// blocks, so a read of many links makes few allocations and little memory.
// A node is 32 bytes: what only folders have (children) and what few links
// have (tags) lies in a side record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "io/arena.h"
#include "io/hash.h"

namespace marlgate {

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
  // Gives back the room set aside for nodes and texts that a finished read
  // did not use (a read's estimate keeps some spare).
  void ReleaseUnused();
  // Appends a node as the last child of the node keyed `parentKey`, or as a
  // top-level node without one. Refuses an empty key, a key in use and an
  // unknown parent; the tree is then unchanged. Keys, texts and tags share
  // 4 GiB of storage: past that, an add, Keep and SetTags throw
  // std::length_error, the tree unchanged as well.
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
    TextArena::Place place = 0;  // of the key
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
    TextArena::Place bytes = 0;  // the key, then the text
    std::uint32_t keyLength = 0, textLength = 0;
    std::uint32_t parent = kNone, next = kNone;
    std::uint32_t branch = kNone;  // into branches_; none for a link without tags
    // Seconds since 1970, 0 for unknown: whole seconds until 2106.
    std::uint32_t added = 0, changed = 0;
  };
  // What a node with children or tags has besides.
  struct Branch {
    std::uint32_t firstChild = kNone, lastChild = kNone, children = 0;
    TextArena::Place tags = 0;
    std::uint32_t tagsLength = 0;  // 0: none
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
  // Doubles the index; called when one more node would make it too full.
  void GrowIndex();
  void Rehash(std::size_t slotCount);
  // `stored`: where key and text already stand in the arena, one behind the
  // other; none to copy them there.
  std::optional<NodeId> Append(std::uint32_t parent, HashedKey key, std::string_view text,
                               std::optional<TextArena::Place> stored = std::nullopt);
  // The side record of `id`, made on first use.
  Branch& BranchOf(std::uint32_t id) {
    const std::uint32_t branch = nodes_[id].branch;
    return branch == kNone ? NewBranch(id) : branches_[branch];
  }
  Branch& NewBranch(std::uint32_t id);
  static std::uint32_t StoredSeconds(std::int64_t seconds) {
    return seconds > 0 && seconds <= INT64_C(0xFFFFFFFF) ? static_cast<std::uint32_t>(seconds) : 0;
  }
  const Branch* FindBranch(NodeId id) const {
    const Node& node = At(id);
    return node.branch == kNone ? nullptr : &branches_[node.branch];
  }
  static std::optional<NodeId> Opt(std::uint32_t id) {
    return id == kNone ? std::nullopt : std::optional<NodeId>(id);
  }

  std::vector<Node> nodes_;
  std::vector<Branch> branches_;
  std::vector<Slot> slots_;
  TextArena arena_;
  PagesFaultedAhead nodesFaultedAhead_;
  // Folder name -> the next number to try for it.
  mutable std::unordered_map<std::string, unsigned, TextHash, std::equal_to<>> folderNumbering_;
};

inline std::optional<NodeId> BookmarkTree::Parent(NodeId id) const { return Opt(At(id).parent); }
inline std::optional<NodeId> BookmarkTree::Child(NodeId id) const {
  const Branch* branch = FindBranch(id);
  return branch ? Opt(branch->firstChild) : std::nullopt;
}
inline std::optional<NodeId> BookmarkTree::LastChild(NodeId id) const {
  const Branch* branch = FindBranch(id);
  return branch ? Opt(branch->lastChild) : std::nullopt;
}
inline std::optional<NodeId> BookmarkTree::Next(NodeId id) const { return Opt(At(id).next); }
inline std::size_t BookmarkTree::Children(NodeId id) const {
  const Branch* branch = FindBranch(id);
  return branch ? branch->children : 0;
}
inline std::size_t BookmarkTree::Count() const { return nodes_.size(); }

inline void BookmarkTree::SetDates(NodeId id, NodeDates dates) {
  At(id);  // an unknown id throws
  Node& node = nodes_[id];
  node.added = StoredSeconds(dates.added);
  node.changed = StoredSeconds(dates.changed);
}

inline NodeDates BookmarkTree::Dates(NodeId id) const {
  const Node& node = At(id);
  return {node.added, node.changed};
}

inline std::string_view BookmarkTree::KeyView(NodeId id) const {
  const Node& node = At(id);
  return {arena_.At(node.bytes), node.keyLength};
}

inline std::string_view BookmarkTree::TextView(NodeId id) const {
  const Node& node = At(id);
  return {arena_.At(node.bytes) + node.keyLength, node.textLength};
}

}  // namespace marlgate
