#include "core/files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <cerrno>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/codepage.h"
#include "core/memory.h"

namespace marlgate {

std::function<bool(std::string_view stage)> replaceFileFaultForTesting;

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileDescriptor::Close() {
  const int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0;
}

namespace {

namespace fs = std::filesystem;

constexpr int kMaxSymlinkHops = 40;
constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
// What is read behind a file's size, should it have grown.
constexpr std::size_t kReadChunk = std::size_t{1} << 14;

bool FaultAt(std::string_view stage) {
  return replaceFileFaultForTesting && !replaceFileFaultForTesting(stage);
}

// The bytes are read straight into a string sized from the file, so they
// are copied once; a file that grew since its size was taken is read on to
// its end.
std::optional<std::string> ReadAll(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  std::string bytes;
  if (st.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(st.st_size));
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
  std::array<char, kReadChunk> chunk;
  while (true) {
    const ssize_t got = ReadSome(fd, chunk.data(), chunk.size());
    if (got == 0) return bytes;
    if (got < 0) return std::nullopt;
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
  }
}

// Every part, in order, with as few calls as the kernel allows.
bool WriteAll(int fd, std::span<const std::string_view> parts) {
  std::vector<iovec> pending;
  pending.reserve(parts.size());
  for (std::string_view part : parts)
    if (!part.empty()) pending.push_back({const_cast<char*>(part.data()), part.size()});
  std::size_t next = 0;
  while (next < pending.size()) {
    const int count = static_cast<int>(std::min<std::size_t>(pending.size() - next, IOV_MAX));
    const ssize_t wrote = ::writev(fd, pending.data() + next, count);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    auto left = static_cast<std::size_t>(wrote);
    while (next < pending.size() && left >= pending[next].iov_len) left -= pending[next++].iov_len;
    if (left > 0) {
      pending[next].iov_base = static_cast<char*>(pending[next].iov_base) + left;
      pending[next].iov_len -= left;
    }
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

// A hidden name beside the target, its last six characters left for mkstemp.
std::string TemporaryName(const fs::path& target, const fs::path& folder) {
  std::string name = ".";
  name += target.filename().string();
  name += ".XXXXXX";
  return (folder / name).string();
}

bool WriteAndRename(const fs::path& target, const fs::path& folder,
                    std::span<const std::string_view> parts, mode_t mode, const struct stat* old) {
  std::string tempName = TemporaryName(target, folder);
  FileDescriptor temp(::mkstemp(tempName.data()));
  if (temp.get() < 0) return false;
  const bool written = WriteAll(temp.get(), parts) && !FaultAt("write") &&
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

ssize_t ReadSome(int fd, char* into, std::size_t size) {
  while (true) {
    const ssize_t got = ::read(fd, into, size);
    if (got >= 0 || errno != EINTR) return got;
  }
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
  return ReplaceFile(path, std::span<const std::string_view>(&text, 1));
}

bool ReplaceFile(const std::string& path, std::span<const std::string_view> parts) {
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
  const struct stat* oldStat = exists ? &old : nullptr;
  if (LocaleIsPassThrough()) return WriteAndRename(*target, folder, parts, mode, oldStat);
  // Encoded as one text: a character may straddle two parts.
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  std::string joined;
  joined.reserve(size);
  for (std::string_view part : parts) joined += part;
  const std::string encoded = EncodeToLocale(joined);
  const std::string_view encodedView = encoded;
  return WriteAndRename(*target, folder, std::span<const std::string_view>(&encodedView, 1), mode,
                        oldStat);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace marlgate
