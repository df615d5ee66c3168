// Whole-file reading and the crash-safe whole-file replace.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace marlgate {

// An open file descriptor, closed at the end of its scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ~FileDescriptor();
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now and tells whether everything reached the file.
  bool Close();

 private:
  int fd_;
};

// The whole file decoded from the locale's character set; nothing when it
// cannot be opened or read (missing, a folder, no access).
std::optional<std::string> ReadTextFile(const std::string& path);

// Why a file could not be opened or read, for an error box: that it does
// not exist, else that it can not be read and the system's reason.
std::string UnreadableFileReason(int error);
// "what: the system's reason." for an error box.
std::string SystemReason(std::string_view what, int error);

bool FileExists(const std::string& path);
// A file or folder that may be written by the rule ReplaceFile follows: some
// write permission bit is set and access is granted (read-only stays
// read-only, also for root).
bool CanWrite(const std::string& path);

// How much of a file a reader takes in at once.
inline constexpr std::size_t kFileReadPiece = std::size_t{1} << 20;

// One read into `into`, retried when a signal interrupts it: the count of
// bytes read, 0 at the end of the file, -1 on an error.
ssize_t ReadSome(int fd, char* into, std::size_t size);

// A descriptor open for reading when the path names a regular file (after
// symbolic links), else -1: folders, FIFOs and devices are no text files.
// The path is taken relative to the open folder `folderFd` when one is given.
int OpenRegularFile(const std::string& path, int folderFd = AT_FDCWD);
// ReadTextFile for a path relative to an open folder, so that files deeper
// than a whole path can name are read too.
std::optional<std::string> ReadTextFileAt(int folderFd, const std::string& relativePath);

// One version of a file: a rewrite in place or by rename, by this program or
// by an editor, gives another stamp.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{}, changed{};
  bool operator==(const FileStamp&) const;
};

// A file's bytes as they lie on disk, with the stamp of the version read.
struct StampedBytes {
  std::string bytes;
  FileStamp stamp;
};
// Nothing when the path names no regular file that can be read.
std::optional<StampedBytes> ReadStampedFile(const std::string& path);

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

// Joins a folder and a name with "/".
std::string JoinPath(std::string_view folder, std::string_view name);

// The value of the environment variable `variable` when it is an absolute
// path; nothing when it is unset, empty or relative.
const char* AbsolutePathIn(const char* variable);
// One of the user's base folders: the environment variable `variable`
// (XDG_CONFIG_HOME, XDG_CACHE_HOME) when it is an absolute path, else
// `belowHome` in $HOME; empty when neither is an absolute path.
std::string UserBaseFolder(const char* variable, std::string_view belowHome);

// Test seam: when set, called at the named stage of ReplaceFile ("write",
// "rename", "restore" of the old bytes after a failed write in place);
// returning false makes that stage fail as a full disk would.
// Also called, with "replace", right before the old file is replaced, when
// a test may change it as an editor would.
extern std::function<bool(std::string_view stage)> replaceFileFaultForTesting;
// Test seam: when set, asked before each ReadSome of the descriptor;
// returning false makes that read fail as a bad disk would.
extern std::function<bool(int fd)> readFaultForTesting;

}  // namespace marlgate
