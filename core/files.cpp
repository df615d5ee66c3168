#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/codepage.h"

namespace marlgate {

std::function<bool(std::string_view stage)> replaceFileFaultForTesting;

namespace {

namespace fs = std::filesystem;

constexpr int kMaxSymlinkHops = 40;
constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

// Closes the descriptor at the end of the scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now and tells whether everything reached the file.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool FaultAt(std::string_view stage) {
  return replaceFileFaultForTesting && !replaceFileFaultForTesting(stage);
}

std::optional<std::string> ReadAll(int fd) {
  std::string bytes;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  if (st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::vector<char> chunk(1 << 16);
  while (true) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got == 0) return bytes;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

// The file a write to `path` lands in: symbolic links followed to their
// target, which need not exist yet.
std::optional<fs::path> WriteTarget(const fs::path& path) {
  fs::path current = path;
  for (int hop = 0; hop < kMaxSymlinkHops; ++hop) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(current, ec))) return current;
    const fs::path link = fs::read_symlink(current, ec);
    if (ec) return std::nullopt;
    current = link.is_absolute() ? link : current.parent_path() / link;
  }
  return std::nullopt;  // a loop of links
}

// Read-only means read-only, also for root: a file or folder without any
// write permission bit is not written.
bool Writable(const fs::path& path, const struct stat& st) {
  return (st.st_mode & kAnyWriteBit) != 0 && ::access(path.c_str(), W_OK) == 0;
}

mode_t DefaultFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

void SyncFolder(const fs::path& folder) {
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

bool WriteAndRename(const fs::path& target, const fs::path& folder, std::string_view bytes,
                    mode_t mode, const struct stat* old) {
  std::string tempName = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  FileDescriptor temp(::mkstemp(tempName.data()));
  if (temp.get() < 0) return false;
  const bool written = WriteAll(temp.get(), bytes) && !FaultAt("write") &&
                       ::fsync(temp.get()) == 0 && ::fchmod(temp.get(), mode) == 0;
  // Root rewriting someone's page keeps it theirs.
  if (written && old && ::geteuid() == 0 && ::fchown(temp.get(), old->st_uid, old->st_gid) != 0) {
    // The page stays readable by its owner through its permission bits.
  }
  const bool closed = temp.Close();
  if (!written || !closed || FaultAt("rename") || ::rename(tempName.c_str(), target.c_str()) != 0) {
    ::unlink(tempName.c_str());
    return false;
  }
  SyncFolder(folder);
  return true;
}

}  // namespace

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

int OpenRegularFile(const std::string& path, int folderFd) {
  // Non-blocking, so a FIFO given as a page does not hang the open.
  const int fd = ::openat(folderFd, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReplaceFile(const std::string& path, std::string_view text) {
  if (path.empty()) return false;
  const auto target = WriteTarget(path);
  if (!target) return false;

  struct stat old {};
  const bool exists = ::stat(target->c_str(), &old) == 0;
  if (exists && (!S_ISREG(old.st_mode) || !Writable(*target, old))) return false;
  if (!exists && errno != ENOENT) return false;

  const fs::path folder = target->has_parent_path() ? target->parent_path() : fs::path(".");
  struct stat folderStat {};
  if (::stat(folder.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode) ||
      !Writable(folder, folderStat))
    return false;

  const mode_t mode = exists ? (old.st_mode & 07777) : DefaultFileMode();
  if (LocaleIsPassThrough())
    return WriteAndRename(*target, folder, text, mode, exists ? &old : nullptr);
  return WriteAndRename(*target, folder, EncodeToLocale(text), mode, exists ? &old : nullptr);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace marlgate
