/*
 * Reads regular files whole and stamps the version that was read, so that a later write can tell
 * whether the file has changed since. The readers open through OpenRegularFile and collect the
 * bytes with ReadAll, which repeats ReadSome until it returns 0. ReadStampedFile hands back the
 * bytes as they lie on disk, while ReadTextFile and ReadTextFileAt decode them unless the locale
 * passes bytes through. A failure comes back as an empty optional or -1 with the reason in errno,
 * which has to be taken before another system call overwrites it.
 */
#include "io/file_reading.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <cerrno>

#include <array>
#include <cstring>

#include "io/codepage.h"
#include "io/io_texts.h"
#include "io/memory.h"

namespace marlgate {

std::function<bool(int fd)> readFaultForTesting;

// Two missing files are equal whatever their other fields hold. The change time is compared
// besides the modification time because a program can set the latter back, so a rewrite of equal
// size with its old modification time restored still differs.
bool FileStamp::operator==(const FileStamp& other) const {
  if (exists != other.exists) return false;
  if (!exists) return true;
  return device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
         changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

FileStamp StampOf(const struct stat& st) {
  return FileStamp{true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

std::string UnreadableFileReason(int error) {
  if (error == ENOENT) return std::string(kMsgNoSuchFile);
  return SystemReason(kMsgFileUnreadable, error);
}

std::string SystemReason(std::string_view what, int error) {
  std::string text(what);
  text += ": ";
  text += std::strerror(error);
  text += '.';
  return text;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileDescriptor::Close() {
  const int fd = fd_;
  // Given up before the close, whatever its result: the destructor would otherwise close the same
  // number again, when it may already belong to another file.
  fd_ = -1;
  return ::close(fd) == 0;
}

namespace {

// What is read behind a file's size, should it have grown.
constexpr std::size_t kReadChunk = std::size_t{1} << 14;

// The bytes are read straight into a string sized from the file, so they
// are copied once; a file that grew since its size was taken is read on to
// its end.
std::optional<std::string> ReadAll(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  std::string bytes;
  if (st.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    // The advice goes between reserve and resize because resize fills the buffer with zeros and so
    // touches its pages first; it stays within the reserved capacity, so the buffer does not move.
    AdviseHugePages(bytes.data(), bytes.capacity());
    bytes.resize(static_cast<std::size_t>(st.st_size));
  }
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ReadSome(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0) return std::nullopt;
    if (got == 0) {  // shorter than it was
      bytes.resize(filled);
      return bytes;
    }
    filled += static_cast<std::size_t>(got);
  }
  // A file of 100 bytes that has grown to 130 gets its last 30 here. A file whose size is given as
  // 0 is read entirely by this loop, and an unchanged one costs a single read that returns 0.
  std::array<char, kReadChunk> chunk;
  while (true) {
    const ssize_t got = ReadSome(fd, chunk.data(), chunk.size());
    if (got == 0) return bytes;
    if (got < 0) return std::nullopt;
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
  }
}

}  // namespace

ssize_t ReadSome(int fd, char* into, std::size_t size) {
  if (readFaultForTesting && !readFaultForTesting(fd)) {
    errno = EIO;
    return -1;
  }
  while (true) {
    const ssize_t got = ::read(fd, into, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

ssize_t ReadSomeAt(int fd, char* into, std::size_t size, off_t offset) {
  if (readFaultForTesting && !readFaultForTesting(fd)) {
    errno = EIO;
    return -1;
  }
  while (true) {
    const ssize_t got = ::pread(fd, into, size, offset);
    if (got >= 0 || errno != EINTR) return got;
  }
}

std::optional<StampedBytes> ReadStampedFile(const std::string& path) {
  int error = 0;
  return ReadStampedFile(path, error);
}

std::optional<StampedBytes> ReadStampedFile(const std::string& path, int& error) {
  error = 0;
  // Cleared because a path that opens but is no regular file is refused without a failing call,
  // and an older errno would then pass for the reason.
  errno = 0;
  FileDescriptor fd(OpenRegularFile(path));
  if (fd.get() < 0) {
    error = errno;  // 0 where the file opened but is no regular file
    return std::nullopt;
  }
  // The stamp is taken before the bytes: a change during the read then gives the file a newer
  // stamp than the one returned, so a later comparison reports it. Taken afterwards, it would
  // vouch for bytes that are partly old.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    error = errno;
    return std::nullopt;
  }
  auto bytes = ReadAll(fd.get());
  if (!bytes) {
    // Never 0 here, since 0 tells the caller that the path names no regular file.
    error = errno != 0 ? errno : EIO;
    return std::nullopt;
  }
  return StampedBytes{std::move(*bytes), StampOf(st), std::nullopt};
}

FileStamp StampOfFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? StampOf(st) : FileStamp{};
}

std::optional<std::string> ReadTextFile(const std::string& path) {
  return ReadTextFileAt(AT_FDCWD, path);
}

std::optional<std::string> ReadTextFileAt(int folderFd, const std::string& relativePath) {
  FileDescriptor fd(OpenRegularFile(relativePath, folderFd));
  if (fd.get() < 0) return std::nullopt;
  auto bytes = ReadAll(fd.get());
  if (!bytes || LocaleIsPassThrough()) return bytes;
  return DecodeFromLocale(*bytes);
}

bool OnKernelFileSystem(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
      return true;
    default:
      return false;
  }
}

int OpenRegularFile(const std::string& path, int folderFd) {
  // Non-blocking, so a FIFO given as a page does not hang the open.
  const int fd = ::openat(folderFd, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  // The type is asked of the open descriptor, not of the path, so it belongs to the very file that
  // will be read. O_NONBLOCK is needed for the open alone and is taken off again before the
  // descriptor is handed out.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string UnopenedFileReason(const std::string& path) {
  // Opens the path afresh, so the answer describes what it names now, not at the time of the
  // refusal.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return UnreadableFileReason(errno);
  ::close(fd);
  return std::string(kMsgNotAFile);  // it opens: it was refused as no file
}

bool FileExists(const std::string& path) {
  struct stat st {};
  // Follows links: a link to a regular file counts, a dangling one or one to a folder does not.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace marlgate
