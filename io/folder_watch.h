// Waiting in the kernel for changes to folders (inotify) and for the
// signals that ask a long-running program to stop (signalfd), without a
// thread and without using the processor while nothing happens.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "io/file_reading.h"

namespace marlgate {

// Something happened to a name in a watched folder: it was written, made,
// removed or renamed to or from.
struct FolderEvent {
  std::string folder;  // as given to Watch, or the subfolder's path below it
  std::string name;    // empty: the folder itself went away
  bool isFolder = false;
};

// A folder the kernel would not watch (the user's limit of watches
// reached, no access): changes in it go unseen.
struct UnwatchedFolder {
  std::string folder;
  std::string reason;  // in the program's words
};

// The kernel gives no watch: the text is the reason, in the program's words.
class WatchUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FolderWatch {
 public:
  FolderWatch();  // throws WatchUnavailable
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Watches the folder's entries; with `subfolders`, also every folder
  // below it, including those made later, and the folders that symbolic
  // links lead to when their real paths lie in one of `linksInto` (real
  // paths too). False when the folder cannot be watched now (it is not
  // there): call again to try once more.
  bool Watch(const std::string& folder, bool subfolders, std::vector<std::string> linksInto = {});
  // True while the folder given to Watch is watched; a folder that went
  // away is no longer.
  bool Watching(const std::string& folder) const;

  // Blocks until an event comes, a stop signal arrives, or `timeout` passed
  // (nothing: no limit). Gives the events that came, in order.
  std::vector<FolderEvent> Wait(std::optional<std::chrono::milliseconds> timeout);
  // The folders that could not be watched since the last call, each told
  // once while the watch lives. A folder given to Watch that is not there
  // is not among them: Watch says so.
  std::vector<UnwatchedFolder> TakeUnwatched() { return std::exchange(unwatched_, {}); }
  // True once SIGTERM or SIGINT arrived (they are held back from the moment
  // the watch is made, so work under way is never cut off by them).
  bool StopAsked() const { return stopAsked_; }

 private:
  // One of the places a watched folder has in the watch. The kernel gives a
  // folder one descriptor however often it is watched (a target folder
  // inside a watched Favorites tree, a folder given twice), so a descriptor
  // has a place for each folder given to Watch that reaches it.
  struct Watched {
    std::string folder;
    bool subfolders = false;
    std::string top;  // the folder given to Watch that this one is below
    // Renamed inside the tree: the move it is told of next is that rename.
    bool renamedInside = false;
  };
  void AddBelow(const std::string& folder, const std::string& top);
  // `moves`: the folder came by a rename, and may be one of the tree's under
  // its old name; the folders given to Watch that the rename takes away from
  // their paths are told of there.
  // `made`: set to whether the folder got a new place in the tree.
  bool AddOne(const std::string& folder, bool subfolders, const std::string& top,
              std::vector<FolderEvent>* moves = nullptr, bool* made = nullptr);
  // The folder a symbolic link at `path` leads to lies in the tree's
  // `linksInto` folders.
  bool LeadsIn(const std::string& path, const std::string& top) const;
  // Watches the folder a link at `path` leads to, and the folders below it,
  // once for a tree however many links lead there.
  void AddLinked(const std::string& path, const std::string& top);
  Watched* PlaceOf(int wd, const std::string& top);
  void Rename(Watched& watched, const std::string& folder, std::vector<FolderEvent>& events);
  void ForgetBelow(const std::string& folder, const std::string& top);
  void Forget(int wd, const std::string& top);
  void ForgetTopsAt(const std::string& folder, std::vector<FolderEvent>& events);
  void Unwatchable(const std::string& folder, int error);
  void Take(std::vector<FolderEvent>& events);

  FileDescriptor inotify_;
  FileDescriptor signals_;
  bool stopAsked_ = false;
  std::unordered_map<int, std::vector<Watched>> byDescriptor_;
  std::unordered_map<std::string, int> tops_;  // folder given to Watch -> its descriptor
  // Folder given to Watch -> where the links below it are followed into.
  std::unordered_map<std::string, std::vector<std::string>> linksInto_;
  std::vector<UnwatchedFolder> unwatched_;
  std::unordered_set<std::string> toldUnwatched_;
};

}  // namespace marlgate
