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
//   the file is writable), a flushed backup copy first (beside the file as
//   ".NAME.backup~", or in the user's cache folder), then the file emptied
//   and written in place, the backup removed once the write is flushed. A
//   write killed meanwhile leaves the start of the new text and the backup:
//   ReadFileToRewrite finds it, and it is the backup of the next write in
//   place, removed by the next replace that succeeds (by either way).
// A symbolic link is followed as the kernel's protected-symlinks rule
// would, and never to create a file. A file the user cannot write is
// refused. Leftover temporary files of this file from a killed run, owned by
// the user, are removed after a successful write, or handed to `sweep`
// when one is given. With `unchangedSince`, the file is replaced only while
// it is still that version. When a write in place fails and the old bytes
// cannot be put back either, the file is left cut short and the backup that
// holds the old bytes is kept: its path is given in `keptBackup` (left
// empty in every other case).
class LeftoverSweep;
[[nodiscard]] ReplaceResult ReplaceFileBytes(const std::string& path,
                                             std::span<const std::string_view> parts,
                                             const FileStamp* unchangedSince = nullptr,
                                             LeftoverSweep* sweep = nullptr,
                                             std::string* keptBackup = nullptr);

// ReadStampedFile for a file about to be replaced. Where a write in place of
// it was cut short (the program killed, or the old bytes not put back after
// a failed write), its backup is found by the file's path: `bytes` are then
// the backup's (the file as it was before that write, to be rebuilt on),
// `cutShort` what the file holds now, and the stamp the file's (none when
// it is gone). Whoever replaces a file that has a backup takes what it
// needs from both first: the replace removes the backup.
// `error` as for ReadStampedFile.
std::optional<StampedBytes> ReadFileToRewrite(const std::string& path);
std::optional<StampedBytes> ReadFileToRewrite(const std::string& path, int& error);

// True when a write in place of the file was cut short and left its
// backup, which ReadFileToRewrite then reads.
bool HasCutShortWrite(const std::string& path);

// ReadTextFile, or, where a write in place of the file was cut short, the
// text of its backup: the file as it was before that write.
std::optional<std::string> ReadTextFileOrItsBackup(const std::string& path);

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
