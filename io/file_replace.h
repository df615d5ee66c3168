// The crash-safe whole-file replace, with its backups and the sweep of
// leftovers from killed runs.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "io/file_reading.h"

namespace marlgate {

// A file or folder that may be written by the rule ReplaceFile follows: some
// write permission bit is set and access is granted (read-only stays
// read-only, also for root).
bool CanWrite(const std::string& path);
// Why CanWrite refuses the path: the system's error (EACCES for a missing
// write bit), or 0 when it may be written.
int WriteRefusal(const std::string& path);

enum class ReplaceResult {
  Replaced,
  Changed,  // the file is no longer the version the caller read; untouched
  Failed,   // not replaced; untouched unless a backup was kept
};

// Replaces the file's bytes with the parts as they stand (no character-set
// conversion), never leaving a mix of old and new:
// - mostly a temporary file in the same folder, flushed and renamed over
//   the old one, with the old file's permission bits, owner and group;
// - where a rename would change what other names or users see (hard links,
//   an owner or group that cannot be kept, a folder that is read-only while
//   the file is writable), a flushed backup copy first (beside the file, or
//   in the user's cache folder), then the file written in place, the backup
//   removed once the write is flushed.
// A symbolic link is followed as the kernel's protected-symlinks rule
// would, and never to create a file. A file the user cannot write is
// refused. Leftover temporary files of this file from a killed run, owned by
// the user, are removed after a successful write, or handed to `sweep`
// when one is given. With `unchangedSince`, the file is replaced only while
// it is still that version. When a write in place fails and the old bytes
// cannot be put back either, the file is a mix of old and new and the
// backup that holds the old bytes is kept, under a name that later writes
// do not take for a leftover: its path is given in `keptBackup` (left
// empty in every other case).
class LeftoverSweep;
[[nodiscard]] ReplaceResult ReplaceFileBytes(const std::string& path,
                                             std::span<const std::string_view> parts,
                                             const FileStamp* unchangedSince = nullptr,
                                             LeftoverSweep* sweep = nullptr,
                                             std::string* keptBackup = nullptr);

// The leftover temporary files of many replaced files, removed with one
// listing of each folder: a run that writes a page per folder entry would
// otherwise list the folder once per page.
class LeftoverSweep {
 public:
  // Leftovers of temporary files named ".STEM" + random part in `folder`.
  void Add(const std::string& folder, std::string stem);
  // Removes the leftovers of every file added, owned by the user.
  void Run();

 private:
  std::map<std::string, std::set<std::string, std::less<>>> stemsByFolder_;
};

// ReplaceFileBytes of `text` encoded in the locale's character set. Returns
// false when it was not replaced; `keptBackup` as for ReplaceFileBytes.
[[nodiscard]] bool ReplaceFile(const std::string& path, std::string_view text,
                               std::string* keptBackup = nullptr);
// The same for a text given as consecutive parts, written as one file
// without joining them first, so a large page is not copied once more.
[[nodiscard]] bool ReplaceFile(const std::string& path, std::span<const std::string_view> parts,
                               std::string* keptBackup = nullptr);

// Test seam: when set, called at the named stage of ReplaceFile ("write",
// "rename", "restore" of the old bytes after a failed write in place);
// returning false makes that stage fail as a full disk would.
// Also called, with "replace", right before the old file is replaced, when
// a test may change it as an editor would.
extern std::function<bool(std::string_view stage)> replaceFileFaultForTesting;
}  // namespace marlgate
