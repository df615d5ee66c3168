#include "io/file_writing.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <cerrno>

#include <algorithm>
#include <system_error>
#include <vector>

#include "io/file_replace.h"
#include "io/text.h"

namespace marlgate {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxSymlinkHops = 40;

// A world-writable folder with the sticky bit is shared: there, a link is
// followed only when it belongs to the user or to the folder's owner, as
// the kernel's protected-symlinks rule has it.
bool MayFollow(const fs::path& link, const struct stat& linkStat) {
  struct stat st {};
  if (::stat(FolderOf(link).c_str(), &st) != 0) return false;
  const bool shared = (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
  return !shared || linkStat.st_uid == ::geteuid() || linkStat.st_uid == st.st_uid;
}

}  // namespace

fs::path FolderOf(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// The file a write to `path` lands in: symbolic links followed to their
// target, which must exist (a dangling link never makes a file).
std::optional<fs::path> WriteTarget(const fs::path& path) {
  fs::path current = path;
  for (int hop = 0; hop <= kMaxSymlinkHops; ++hop) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT && hop == 0) return current;
      return std::nullopt;
    }
    if (!S_ISLNK(st.st_mode)) return current;
    if (hop == kMaxSymlinkHops || !MayFollow(current, st)) return std::nullopt;
    std::error_code ec;
    const fs::path link = fs::read_symlink(current, ec);
    if (ec) return std::nullopt;
    current = link.is_absolute() ? link : current.parent_path() / link;
  }
  return std::nullopt;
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

bool FaultAt(std::string_view stage) {
  return replaceFileFaultForTesting && !replaceFileFaultForTesting(stage);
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

void SyncFolder(const fs::path& folder) {
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

// Copies everything from one descriptor to another, from the start.
bool CopyAll(int from, int to) {
  std::vector<char> buffer(kFileReadPiece);
  if (::lseek(from, 0, SEEK_SET) != 0 || ::lseek(to, 0, SEEK_SET) != 0) return false;
  off_t total = 0;
  while (true) {
    const ssize_t got = ReadSome(from, buffer.data(), buffer.size());
    if (got < 0) return false;
    if (got == 0) break;
    const std::string_view piece(buffer.data(), static_cast<std::size_t>(got));
    if (!WriteAll(to, std::span<const std::string_view>(&piece, 1))) return false;
    total += got;
  }
  return ::ftruncate(to, total) == 0 && ::fsync(to) == 0;
}

// Temporary files are named ".NAME.XXXXXX" beside the page: the name is cut
// at a character boundary so that it fits wherever the page's name does.
// This is also the pattern by which leftovers are known.
// The first bytes of `name` that fit in `room`, cut behind a whole
// character (UTF-8 continuation bytes are 10xxxxxx).
std::string_view CutName(std::string_view name, std::size_t room) {
  std::size_t keep = std::min(name.size(), room);
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
    --keep;
  return name.substr(0, keep);
}

// ".NAME." with room behind it for an ending of `ending` bytes.
std::string TemporaryStem(const fs::path& target, std::size_t ending) {
  const std::string name = target.filename().string();
  const std::string_view kept = CutName(name, NAME_MAX - ending - 2);
  std::string stem;
  stem.reserve(kept.size() + 2);
  stem += '.';
  stem += kept;
  stem += '.';
  return stem;
}

std::string TemporaryName(const fs::path& folder, const std::string& stem) {
  return (folder / (stem + std::string(kRandomTemplate))).string();
}

bool IsRandomPart(std::string_view text) {
  return text.size() == kRandomPart && std::all_of(text.begin(), text.end(), IsAsciiAlphanumeric);
}

FileStamp CurrentStamp(const fs::path& target) {
  struct stat st {};
  return ::stat(target.c_str(), &st) == 0 ? StampOf(st) : FileStamp{};
}

// True when the file is still the version the caller read (or when the
// caller asked for no such check).
bool Unchanged(const FileStamp* expected, const fs::path& target) {
  if (!expected) return true;
  (void)FaultAt("replace");  // a test may edit the file here
  return CurrentStamp(target) == *expected;
}

}  // namespace marlgate
