/*
 * Keeps one optional folder id in the state as the working top of the tree. ChooseTopLevel is the
 * one function here that writes it, and it refills the selector in the same call, so selector
 * indexes and the chosen folder stay in step; entering an entry and going up both pass through it.
 * The path functions stand apart: they work on names and walk from the real root, whatever folder
 * is chosen.
 */
#include "core/top_level.h"

#include <algorithm>

#include "core/selector.h"
#include "io/text.h"

namespace marlgate {

namespace {

constexpr char kPathSeparator = '/';
constexpr char kPathEscape = '\\';

// The range test comes first, so an id past the tree's end does not reach the lookups. The root is
// refused because it has no parent.
bool IsFolder(const State& state, NodeId node) {
  return node < state.tree.Count() && IsFolderKey(state.tree.KeyView(node)) &&
         state.tree.Parent(node).has_value();
}

}  // namespace

std::optional<NodeId> TopLevelNode(const State& state) {
  if (state.topLevel && *state.topLevel < state.tree.Count()) return state.topLevel;
  return RootNode(state);
}

bool IsTopLevelNode(const State& state, NodeId node) {
  const auto top = TopLevelNode(state);
  return top && *top == node;
}

bool ChooseTopLevel(State& state, std::optional<NodeId> folder) {
  if (!RootNode(state)) return false;
  // The root is stored as nothing, so going up from a first-level folder clears the choice, and
  // LeaveTopLevel then returns false.
  if (folder == RootNode(state)) folder.reset();
  if (folder && !IsFolder(state, *folder)) return false;
  state.topLevel = folder;
  FillSelector(state);
  return true;
}

std::optional<NodeId> SelectorEntryFolder(const State& state, std::size_t index) {
  const auto top = TopLevelNode(state);
  if (!top || index == 0 || index >= state.selector.size()) return std::nullopt;
  // Counts only children that have children themselves, so links and empty folders take no number:
  // with folder A (3 links), a link, empty folder B and folder C (1 link), index 2 gives C.
  std::size_t entry = 0;
  auto child = state.tree.Child(*top);
  for (std::size_t i = state.tree.Children(*top); i > 0 && child; --i) {
    // The entries were made from these folders by FillSelector, in this order.
    if (state.tree.Children(*child) > 0 && ++entry == index) return child;
    child = state.tree.Next(*child);
  }
  return std::nullopt;
}

bool EnterSelectorEntry(State& state, std::size_t index) {
  const auto folder = SelectorEntryFolder(state, index);
  return folder && ChooseTopLevel(state, folder);
}

bool LeaveTopLevel(State& state) {
  if (!state.topLevel) return false;
  return ChooseTopLevel(state, state.tree.Parent(*state.topLevel));
}

std::vector<std::string> TopLevelNames(const State& state) {
  std::vector<std::string> names;
  const auto root = RootNode(state);
  for (auto node = state.topLevel; node && node != root; node = state.tree.Parent(*node))
    names.push_back(DecodeCharacterReferences(state.tree.TextView(*node)));
  std::reverse(names.begin(), names.end());
  return names;
}

std::vector<std::string> SplitFolderPath(std::string_view path) {
  std::vector<std::string> names;
  if (path.empty()) return names;
  std::string name;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Only a backslash right before a slash is an escape; elsewhere it is kept. So "a\/b/c" gives
    // "a/b" and "c", and "a/" gives "a" and an empty name.
    if (path[i] == kPathEscape && i + 1 < path.size() && path[i + 1] == kPathSeparator) {
      name += kPathSeparator;
      ++i;
    } else if (path[i] == kPathSeparator) {
      names.push_back(std::move(name));
      name.clear();
    } else {
      name += path[i];
    }
  }
  names.push_back(std::move(name));
  return names;
}

std::string JoinFolderPath(const std::vector<std::string>& names) {
  std::string path;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) path += kPathSeparator;
    for (char c : names[i]) {
      if (c == kPathSeparator) path += kPathEscape;
      path += c;
    }
  }
  return path;
}

FolderLookup FindFolderByPath(const State& state, const std::vector<std::string>& names) {
  FolderLookup lookup;
  auto folder = RootNode(state);
  if (!folder) return lookup;
  for (const std::string& name : names) {
    std::optional<NodeId> found;
    std::vector<std::string> there;
    auto child = state.tree.Child(*folder);
    for (std::size_t i = state.tree.Children(*folder); i > 0 && child && !found; --i) {
      if (IsFolderKey(state.tree.KeyView(*child))) {
        const std::string_view text = state.tree.TextView(*child);
        std::string shown = DecodeCharacterReferences(text);
        // A folder held as "R&amp;D" matches both "R&D" and "R&amp;D". The first match ends the
        // loop, so `there` is complete only when nothing matched.
        if (shown == name || text == name) found = child;
        if (std::find(there.begin(), there.end(), shown) == there.end())
          there.push_back(std::move(shown));
      }
      child = state.tree.Next(*child);
    }
    if (!found) {
      lookup.there = std::move(there);
      return lookup;
    }
    folder = found;
    ++lookup.namesFound;
  }
  lookup.folder = folder;
  return lookup;
}

}  // namespace marlgate
