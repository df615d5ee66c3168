// Whole-file reading and the crash-safe whole-file replace.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace marlgate {

// An open file descriptor, closed at the end of its scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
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

bool FileExists(const std::string& path);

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

// Replaces the file's content with `text` encoded in the locale's character
// set. Writes a temporary file in the same folder, flushes it and renames it
// over the old one, so the file is either the old or the new one, never a
// mix. Keeps the old file's permission bits, writes through a symbolic link
// to its target and refuses a file the user cannot write. Returns false when
// nothing was replaced.
[[nodiscard]] bool ReplaceFile(const std::string& path, std::string_view text);
// The same for a text given as consecutive parts, written as one file
// without joining them first, so a large page is not copied once more.
[[nodiscard]] bool ReplaceFile(const std::string& path, std::span<const std::string_view> parts);

// Joins a folder and a name with "/".
std::string JoinPath(std::string_view folder, std::string_view name);

// Test seam: when set, called at the named stage of ReplaceFile ("write",
// "rename"); returning false makes that stage fail as a full disk would.
extern std::function<bool(std::string_view stage)> replaceFileFaultForTesting;

}  // namespace marlgate
