// A user's limit of folder watches for one child process, without touching
// the machine's: the child enters a user namespace of its own (the same user
// inside) and sets that namespace's limit, which the kernel enforces as it
// does fs.inotify.max_user_watches: a watch past it fails with ENOSPC.
#pragma once

namespace marlgate::test {

// How many folders the user may watch, and how many watches (inotify
// instances) it may open; below 0: as the system has it.
struct WatchLimits {
  int folders = -1;
  int watches = -1;
};

// For a child process right after fork, before it starts a thread: system
// calls only. False when this system gives no user namespaces.
bool LimitFolderWatches(WatchLimits limits);
inline bool LimitFolderWatches(int folders) { return LimitFolderWatches(WatchLimits{folders}); }
// Whether a child process can do that here (and then is refused its second
// watch when allowed one).
bool FolderWatchesCanBeLimited();

}  // namespace marlgate::test
