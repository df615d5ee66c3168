// Which folder of the tree stands in for its root: a conversion, the
// selector and the directory target take the chosen folder's folders as the
// top-level folders and its own links as the top-level links. The tree is
// not changed; each read starts again at the real top.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"

namespace marlgate {

// The chosen folder, else the root; nothing before the first read.
std::optional<NodeId> TopLevelNode(const State&);
// True when `node` is the folder that stands in for the root.
bool IsTopLevelNode(const State&, NodeId node);

// Makes `folder` the top level (nothing: the real top) and fills the
// selector anew for it, every entry ticked, as a read does. False, with
// nothing changed, when `folder` is no folder of the tree.
bool ChooseTopLevel(State&, std::optional<NodeId> folder);

// The folder a selector entry stands for: the n-th folder with children of
// the top level for entry n; nothing for entry 0 and past the last entry.
std::optional<NodeId> SelectorEntryFolder(const State&, std::size_t index);
// Goes into the folder of a selector entry; false when it stands for none.
bool EnterSelectorEntry(State&, std::size_t index);
// Goes one folder up; false at the real top.
bool LeaveTopLevel(State&);

// The names of the folders from the real top down to the chosen one, as the
// browser shows them (character references decoded); empty at the real top.
std::vector<std::string> TopLevelNames(const State&);

// A path of folder names: "/" between names, "\/" for a slash in a name.
// The empty path names the real top.
std::vector<std::string> SplitFolderPath(std::string_view path);
std::string JoinFolderPath(const std::vector<std::string>& names);

// The folder a path of names leads to from the real top; of two folders of
// one name under the same parent, the first. A name matches a folder's text
// as the browser shows it or as the file holds it.
struct FolderLookup {
  std::optional<NodeId> folder;  // nothing: a name was not found
  std::size_t namesFound = 0;    // how many names were found, in order
  // When a name was not found: the names of the folders where it was looked
  // for, each once, in order.
  std::vector<std::string> there;
};
FolderLookup FindFolderByPath(const State&, const std::vector<std::string>& names);

}  // namespace marlgate
