// Why the copy is consistent: Firefox keeps places.sqlite open with an
// exclusive lock, so SQLite cannot read it in place, and opening it would
// make SQLite create or change files beside it. A plain read of the files is
// all the profile sees. A copy counts only when no file changed size, inode
// or modification time from before the first byte was read to after the
// last, and when the last change is older than a few clock ticks (a write
// in the very tick of the first look would leave the time unchanged). SQLite
// itself drops a write-ahead log frame that was cut off, so what is read is
// the state after a whole transaction.
#include "sources/private_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "core/constants.h"
#include "io/file_writing.h"
#include "io/files.h"
#include "sources/snapshot_folders.h"

namespace marlgate {

namespace {

namespace fs = std::filesystem;

constexpr int kAttempts = 50;
// Longer than the coarse clock tick file times are taken from.
constexpr auto kSettled = std::chrono::milliseconds(30);
constexpr auto kPause = std::chrono::milliseconds(20);
// The largest database or log copied: Firefox keeps its history to a size
// that suits the machine, some tens of MB to a few hundred (287 MB is the
// largest seen); a larger file is no profile's and is not copied.
constexpr std::uintmax_t kLargestCopied = std::uintmax_t{1} << 30;

struct Look {
  bool exists = false;
  bool regular = false;  // after symbolic links
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  bool operator==(const Look& o) const {
    return exists == o.exists && regular == o.regular && device == o.device && inode == o.inode &&
           size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
};

Look LookAt(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {true, S_ISREG(st.st_mode), st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

bool RecentlyChanged(const Look& look) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const auto age = std::chrono::seconds(now.tv_sec - look.modified.tv_sec) +
                   std::chrono::nanoseconds(now.tv_nsec - look.modified.tv_nsec);
  // A time ahead of the clock (a profile copied from another machine) is no
  // write under way; a write now would change it all the same.
  return look.exists && age >= std::chrono::nanoseconds(0) && age < kSettled;
}

std::string TempRoot() {
  const char* tmp = AbsolutePathIn("TMPDIR");
  return tmp ? tmp : "/tmp";
}

// Why the files cannot be copied, before a byte is: a file of the kernel's
// (which may read on without end), a companion that is no regular file (a
// FIFO would hang the copy), a file past the bound, less room left in the
// temporary folder than the files take.
std::optional<std::string> RefusedBeforeTheCopy(const std::vector<std::string>& sources) {
  std::uintmax_t needed = 0;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    struct stat st {};
    if (::stat(sources[i].c_str(), &st) != 0) continue;  // a companion that is not there
    const FileDescriptor file(OpenRegularFile(sources[i]));
    if (file.get() < 0 || OnKernelFileSystem(file.get()))
      return std::string(i == 0 ? kMsgNotAFile : kMsgCompanionNotAFile);
    if (static_cast<std::uintmax_t>(st.st_size) > kLargestCopied)
      return std::string(kMsgDatabaseTooLarge);
    needed += static_cast<std::uintmax_t>(st.st_size);
  }
  struct statvfs room {};
  if (::statvfs(TempRoot().c_str(), &room) == 0 &&
      static_cast<std::uintmax_t>(room.f_bavail) * room.f_frsize < needed)
    return SystemReason(kMsgNoPrivateCopy, ENOSPC);
  return std::nullopt;
}

// One file's bytes into a new file of this user's: 0, or the error of the
// read or the write (ENOSPC when the disk is full), EFBIG once it grew past
// the bound while it was copied.
int CopyBytes(const std::string& source, const std::string& target) {
  const FileDescriptor from(OpenRegularFile(source));
  if (from.get() < 0) return errno != 0 ? errno : EINVAL;
  FileDescriptor to(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (to.get() < 0) return errno;
  std::vector<char> piece(kFileReadPiece);
  std::uintmax_t copied = 0;
  for (ssize_t got; (got = ReadSome(from.get(), piece.data(), piece.size())) != 0;) {
    if (got < 0) return errno;
    if ((copied += static_cast<std::uintmax_t>(got)) > kLargestCopied) return EFBIG;
    const std::string_view bytes(piece.data(), static_cast<std::size_t>(got));
    errno = 0;
    if (!WriteAll(to.get(), std::span<const std::string_view>(&bytes, 1)))
      return errno != 0 ? errno : EIO;
  }
  return to.Close() ? 0 : (errno != 0 ? errno : EIO);
}

thread_local CopyReuse* activeReuse = nullptr;

// Everything in the folder but the file named `keep`: a log or index left
// by the last read must not stand beside the next copy.
void EmptyFolderBut(const std::string& folder, const std::string& keep) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.path() != keep) fs::remove_all(entry.path(), ec);
}

}  // namespace

CopyReuse::CopyReuse() : outer_(activeReuse) { activeReuse = this; }

CopyReuse::~CopyReuse() {
  activeReuse = outer_;
  if (!folder_.empty()) RemoveSnapshotFolder(folder_);
}

std::optional<PrivateCopy> PrivateCopy::Make(const std::string& database,
                                             const std::vector<std::string_view>& companions,
                                             std::string& error) {
  std::vector<std::string> sources{database};
  for (std::string_view suffix : companions) sources.push_back(database + std::string(suffix));

  const Look first = LookAt(database);
  if (!first.exists) {
    error = UnreadableFileReason(errno);
    return std::nullopt;
  }
  if (!first.regular) {
    error = kMsgNotAFile;
    return std::nullopt;
  }
  if (::access(database.c_str(), R_OK) != 0) {
    error = UnreadableFileReason(errno);
    return std::nullopt;
  }
  if (const auto refused = RefusedBeforeTheCopy(sources)) {
    error = *refused;
    return std::nullopt;
  }

  CopyReuse* reuse = activeReuse;
  std::string pattern = reuse ? reuse->folder_ : std::string();
  if (pattern.empty()) {
    std::optional<std::string> folder =
        MakeGuardedSnapshotFolder(TempRoot(), fs::path(database).filename().string());
    if (!folder) {
      error = SystemReason(kMsgNoPrivateCopy, errno);
      return std::nullopt;
    }
    pattern = std::move(*folder);
  }
  // A reused folder is the reuse's to remove, not the copy's.
  PrivateCopy copy(reuse ? std::string() : pattern,
                   JoinPath(pattern, fs::path(database).filename().string()));
  if (reuse) {
    if (reuse->folder_.empty() || reuse->database_ != database) {
      reuse->folder_ = pattern;
      reuse->database_ = database;
      reuse->original_ = reuse->copy_ = FileStamp{};
    }
    EmptyFolderBut(pattern, copy.database_);
  }
  std::vector<std::string> targets;
  for (std::size_t i = 0; i < sources.size(); ++i)
    targets.push_back(copy.database_ + std::string(i == 0 ? "" : companions[i - 1]));

  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::vector<Look> before;
    bool settled = true;
    for (const std::string& source : sources) {
      before.push_back(LookAt(source));
      settled = settled && !RecentlyChanged(before.back());
    }
    if (!settled) {
      std::this_thread::sleep_for(kPause);
      continue;
    }
    // The database as copied last time, while it is still that version.
    const FileStamp original = StampOfFile(database);
    const bool reused = reuse && original.exists && original == reuse->original_ &&
                        StampOfFile(targets[0]) == reuse->copy_;
    bool copied = true;
    for (std::size_t i = reused ? 1 : 0; i < sources.size() && copied; ++i) {
      std::error_code ec;
      fs::remove(targets[i], ec);
      if (!before[i].exists) continue;
      if (const int failed = CopyBytes(sources[i], targets[i]))
        ec.assign(failed, std::generic_category());
      if (ec.value() == EFBIG) {
        error = kMsgDatabaseTooLarge;
        return std::nullopt;
      }
      // A file that went away meanwhile (the log at the browser's quit)
      // is a change like any other; anything else is a failure.
      if (ec && LookAt(sources[i]).exists) {
        error = SystemReason(kMsgNoPrivateCopy, ec.value());
        return std::nullopt;
      }
      copied = !ec;
    }
    bool unchanged = copied;
    for (std::size_t i = 0; i < sources.size() && unchanged; ++i)
      unchanged = LookAt(sources[i]) == before[i];
    if (unchanged) {
      if (reuse) {
        reuse->original_ = original;
        reuse->copy_ = StampOfFile(targets[0]);
      }
      return copy;
    }
    std::this_thread::sleep_for(kPause);
  }
  error = kMsgKeptChanging;
  return std::nullopt;
}

PrivateCopy::PrivateCopy(PrivateCopy&& other) noexcept
    : folder_(std::move(other.folder_)), database_(std::move(other.database_)) {
  other.folder_.clear();
}

PrivateCopy::~PrivateCopy() {
  if (!folder_.empty()) RemoveSnapshotFolder(folder_);
}

}  // namespace marlgate
