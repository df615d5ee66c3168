// Reads a Navigator / Communicator bookmark file line by line into the tree.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/bookmark_tree.h"

#include "core/reading_status.h"
#include "core/state.h"
#include "io/file_reading.h"

namespace marlgate {

// Reads state.navigatorBookmarkPath. A missing file reads like an empty one.
void ReadNavigatorBookmarks(State&);
// The same for a bookmarks export of any browser, which leaves the
// Navigator path alone.
void ReadNavigatorFile(State&, const std::string& path);
// ReadNavigatorFile, telling what happened instead of showing it: a file
// that is not there (no regular file that can be opened) gives the tree of
// the root alone and Outcome::Missing; one that fails part-way no tree and
// a failure.
Outcome TryReadNavigatorFile(State&, const std::string& path);
// The same for the file the path named when it was opened as `file` (-1:
// none), so that it is opened once.
Outcome TryReadNavigatorFile(State&, const std::string& path, FileDescriptor file);

// What a source tells of a bookmark besides its address and title.
struct LinkDetails {
  NodeDates dates;
  std::string_view tags;  // joined by ", "
};

// The tree as the reader builds it from a file's entries: folder keys from
// MakeFolderKey, links keyed by their address, the status line per link,
// the first of two equal addresses kept. Readers of a browser's own store
// feed it what that browser's export would hold, so the same bookmarks get
// the same keys whichever way they were read. Starts at the root.
class NavigatorTree {
 public:
  explicit NavigatorTree(State&);
  NavigatorTree(const NavigatorTree&) = delete;
  NavigatorTree& operator=(const NavigatorTree&) = delete;

  // A heading: the folder is added, and new entries go into it.
  void OpenFolder(std::string_view name, NodeDates dates = {});
  void AddLink(std::string_view url, std::string_view title, const LinkDetails& details = {});
  // A link line that names no address of its own stands for the previous
  // link's address again, which is in the tree already: only its title is
  // shown. Nothing is copied, however long that address is.
  void RepeatLink(std::string_view title);
  // The end of a folder's list: back to its parent (at the root, nothing).
  void CloseFolder();
  // Adds the links still waiting and leaves the status line at the last
  // link; call after the last entry.
  void Finish();
  // The status line at the last link read, as each link leaves it when it
  // is shown; call before the tree goes.
  void ShowLastLink();

 private:
  void AddOldestLink();
  void AddWaitingLinks();

  static constexpr std::size_t kLookAhead = 8;
  struct WaitingLink {
    std::optional<NodeId> parent;
    BookmarkTree::KeptPair kept;
    NodeDates dates;
    std::string tags;  // kept here: the source's text may be gone by the add
  };

  State& state_;
  ReadingStatus status_;
  std::optional<NodeId> current_;
  std::array<WaitingLink, kLookAhead> links_;
  std::size_t oldest_ = 0, waiting_ = 0;
};

}  // namespace marlgate
