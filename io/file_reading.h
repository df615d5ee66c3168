// Reading files: descriptors, whole-file reads, version stamps.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <optional>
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
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      FileDescriptor old(std::exchange(fd_, std::exchange(other.fd_, -1)));
    }
    return *this;
  }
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
// A file of /proc or /sys: stat calls it regular, and it may read on
// without end (/proc/self/pagemap gives gigabytes). No browser file is one.
bool OnKernelFileSystem(int fd);
// Why OpenRegularFile refused the path, in the same words.
std::string UnopenedFileReason(const std::string& path);
// "what: the system's reason." for an error box.
std::string SystemReason(std::string_view what, int error);

bool FileExists(const std::string& path);

// How much of a file a reader takes in at once.
inline constexpr std::size_t kFileReadPiece = std::size_t{1} << 20;

// One read into `into`, retried when a signal interrupts it: the count of
// bytes read, 0 at the end of the file, -1 on an error.
ssize_t ReadSome(int fd, char* into, std::size_t size);
// The same at `offset`, leaving the descriptor's own position alone.
ssize_t ReadSomeAt(int fd, char* into, std::size_t size, off_t offset);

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
// The stamp of the file `st` describes.
FileStamp StampOf(const struct stat& st);

// A file's bytes as they lie on disk, with the stamp of the version read.
struct StampedBytes {
  std::string bytes;
  FileStamp stamp;
  // Only from ReadFileToRewrite, for a file that a killed write in place
  // left cut short: what the file holds now (the start of the text of that
  // write), while `bytes` are its backup's, the file as it was before.
  std::optional<std::string> cutShort;
};
// Nothing when the path names no regular file that can be read.
std::optional<StampedBytes> ReadStampedFile(const std::string& path);
// The stamp of the file the path names now (after symbolic links); one
// that does not exist when there is none.
FileStamp StampOfFile(const std::string& path);
// The same, telling why nothing was read: the system's error, or 0 when the
// path names no regular file.
std::optional<StampedBytes> ReadStampedFile(const std::string& path, int& error);

// Test seam: when set, asked before each ReadSome or ReadSomeAt of the
// descriptor; returning false makes that read fail as a bad disk would.
extern std::function<bool(int fd)> readFaultForTesting;

}  // namespace marlgate
