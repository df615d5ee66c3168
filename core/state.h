// The shared values every procedure works on, and the hooks through which
// the core reaches the window without knowing it.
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

#include "core/bookmark_tree.h"

namespace marlgate {

class TextArena;

struct SelectorEntry {
  std::string text;
  bool ticked = true;
};

// The five templates, always in this order.
struct ConvertDefinition {
  std::string Before, After, Begin, Finish, Item;
};

struct Definition {
  std::string name;
  ConvertDefinition templates;
};

// URL -> comment. URLs compare without regard to ASCII case; the first add
// of a URL wins. Addresses and comments live in large blocks that never
// move, indexed by an open-addressing table of (hash, entry) pairs.
class CommentsTable {
 public:
  CommentsTable();
  ~CommentsTable();
  CommentsTable(CommentsTable&&) noexcept;
  CommentsTable& operator=(CommentsTable&&) noexcept;

  std::optional<std::string> Find(std::string_view url) const;
  // Same lookup without a copy; the view stays valid until Clear.
  std::optional<std::string_view> Lookup(std::string_view url) const;
  // True when the URL was new and the comment stored.
  bool AddIfAbsent(std::string_view url, std::string_view comment);

  // A URL with its hash, for adds of many entries in a row.
  struct HashedUrl {
    std::string_view url;
    std::uint32_t hash;
  };
  // Hashes the URL and starts fetching its index slot from memory, so that
  // an add of it a little later does not wait for it.
  HashedUrl Prepare(std::string_view url) const;
  bool AddIfAbsent(HashedUrl url, std::string_view comment);
  // Makes room for `entries` entries in all (a hint; the table grows as needed).
  void Reserve(std::size_t entries);
  void Clear();
  std::size_t Size() const { return entries_.size(); }

 private:
  struct Entry {
    const char* bytes;  // the URL, then the comment
    std::size_t urlLength, commentLength;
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

struct Ui {  // every hook may be empty
  std::function<void(std::string_view)> statusChanged;
  std::function<void(bool busy)> busyChanged;  // caption + whole window
  std::function<void()> selectorChanged;
  std::function<void(std::string_view text)> errorBox;  // error icon, OK, app title; blocks
  std::function<void()> informationSound, defaultBeep;
  std::function<void()> yield;  // let the window system run
  std::function<void(std::string_view)> putOnClipboard;
};

struct State {
  BookmarkTree tree;  // no root until the first read
  std::vector<SelectorEntry> selector;
  CommentsTable comments;
  std::string status;  // the status line; only SetStatus writes it
  bool busy = false;
  std::vector<Definition> definitions;
  std::size_t selectedDefinition = 0;
  ConvertDefinition current;
  std::string output;  // the output buffer
  int depth = 0;       // the depth counter
  std::string navigatorBookmarkPath, favoritesPath;
  std::string programFolder;             // settings file and help page live here
  double windowLeft = 0, windowTop = 0;  // twips
  std::string folderBox;                 // text of txtDirLocation
  Ui ui;
};

// Stores the text, then calls ui.statusChanged.
void SetStatus(State&, std::string_view);
// The same for a fixed prefix followed by the current item.
void SetStatus(State&, std::string_view prefix, std::string_view item);
// Calls a hook when it is set.
void ShowError(State&, std::string_view text);
void Yield(State&);
void PlayInformationSound(State&);
void PlayDefaultBeep(State&);
void SetBusy(State&, bool busy);

// Begins a read: empty tree with its root, empty comments table and
// selector, busy state.
void ResetTree(State&);
std::string MakeFolderKey(const State&, std::string_view name);

// The root node, or nothing before the first read.
std::optional<NodeId> RootNode(const State&);
// True for a node whose key marks it as a folder.
bool IsFolderKey(std::string_view key);

}  // namespace marlgate
