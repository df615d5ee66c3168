#include "io/file_backup.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <chrono>
#include <thread>

#include "io/file_writing.h"
#include "io/hash.h"
#include "io/paths.h"

namespace marlgate {

namespace fs = std::filesystem;

namespace {

// A write in place keeps the file's old bytes in a backup until its new
// bytes are whole on disk. A file has one backup name, so that the next run
// finds the backup by the file's path: beside the file (".NAME.backup~"),
// or, where the file's folder is read-only, in the user's cache folder
// ("NAME.DIGEST.backup~", DIGEST that of the file's full path). Neither has
// the pattern of a leftover temporary file.
constexpr std::string_view kBackupEnding = "backup~";
constexpr std::size_t kDigestSize = 32;
// How long a write in place waits for another writer of the file to let go
// of it, a step at a time; past that the file is not written, instead of the
// program hanging on a lock that is never given back.
constexpr auto kLockWait = std::chrono::seconds(10);
constexpr auto kLockStep = std::chrono::milliseconds(20);

bool LockWithin(int fd) {
  if (FaultAt("lock")) return false;  // a test's writer that never lets go
  const auto giveUp = std::chrono::steady_clock::now() + kLockWait;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    std::this_thread::sleep_for(kLockStep);
  }
  return true;
}

std::string BackupBeside(const fs::path& target, const fs::path& folder) {
  return (folder / (TemporaryStem(target, kBackupEnding.size()) + std::string(kBackupEnding)))
      .string();
}

// Empty when the user has no cache folder.
std::string BackupInCache(const fs::path& target) {
  const std::string cache = ProgramUserFolder(UserFolder::Cache);
  if (cache.empty()) return {};
  std::error_code ec;
  fs::path full = fs::absolute(target, ec);
  if (const fs::path canonical = fs::weakly_canonical(full, ec); !ec) full = canonical;
  const std::string name = target.filename().string();
  std::string backup(CutName(name, NAME_MAX - kDigestSize - kBackupEnding.size() - 2));
  backup.append(".").append(StableDigest(full.string())).append(".").append(kBackupEnding);
  return JoinPath(cache, backup);
}

// A backup of the user's own: a regular file, never a link or a file another
// user put in a shared folder.
bool IsOwnBackup(const std::string& name) {
  struct stat st {};
  return !name.empty() && ::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         st.st_uid == ::geteuid();
}

}  // namespace

bool IsWritersName(std::string_view name) {
  if (!name.starts_with('.')) return false;
  const auto endsIn = [&](std::size_t size) {
    return name.size() > size + 1 && name[name.size() - size - 1] == '.';
  };
  return (endsIn(kBackupEnding.size()) && name.ends_with(kBackupEnding)) ||
         (endsIn(kRandomPart) && IsRandomPart(name.substr(name.size() - kRandomPart)));
}

std::optional<std::string> FoundBackup(const fs::path& target, const fs::path& folder) {
  for (const std::string& name : {BackupBeside(target, folder), BackupInCache(target)})
    if (IsOwnBackup(name)) return name;
  return std::nullopt;
}

void RemoveBackup(const std::string& name) {
  if (::unlink(name.c_str()) == 0) SyncFolder(fs::path(name).parent_path());
}

namespace {

// The backup of a file written in place: the one a killed write left, if
// any (the file is then cut short and the backup holds its last whole
// text), else a flushed copy of the file made now. A copy made now is
// removed at the end of its scope unless kept; one found stays until the
// file is whole again.
class Backup {
 public:
  Backup(int pageFd, const fs::path& target, const fs::path& folder, bool folderWritable)
      : Backup(FoundBackup(target, folder)) {
    if (found_) {
      made_ = fd_.get() >= 0;
      return;
    }
    name_ = folderWritable ? BackupBeside(target, folder) : BackupInCache(target);
    if (name_.empty()) return;
    std::error_code ec;
    fs::create_directories(fs::path(name_).parent_path(), ec);
    fd_ = MadeCopy(pageFd, target);
    if (fd_.get() < 0) {
      name_.clear();
      return;
    }
    made_ = true;
  }
  ~Backup() {
    if (!found_ && !name_.empty() && !keep_) ::unlink(name_.c_str());
  }
  Backup(const Backup&) = delete;
  Backup& operator=(const Backup&) = delete;
  bool made() const { return made_; }
  const std::string& name() const { return name_; }
  // The backup outlives the write, found or made.
  void Keep() { keep_ = true; }
  // The file is whole again.
  void Remove() {
    RemoveBackup(name_);
    keep_ = true;
  }
  // Puts the old bytes back into the page; keeps the backup when that fails,
  // also in the cache folder: it may hold the only copy of the user's text.
  bool RestoreInto(int pageFd) {
    const bool restored = !FaultAt("restore") && CopyAll(fd_.get(), pageFd);
    if (restored)
      Remove();
    else
      keep_ = true;
    return restored;
  }

 private:
  // The copy is made without a name (or under a temporary one) and given
  // its name only once it is whole and flushed: a kill meanwhile never
  // leaves a backup cut short. No file of that name is replaced.
  FileDescriptor MadeCopy(int pageFd, const fs::path& target) const {
    const fs::path folder = fs::path(name_).parent_path();
    FileDescriptor copy(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (copy.get() >= 0) {
      const std::string self = "/proc/self/fd/" + std::to_string(copy.get());
      if (!CopyAll(pageFd, copy.get())) return FileDescriptor(-1);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        SyncFolder(folder);
        return copy;
      }
      if (errno == EEXIST) return FileDescriptor(-1);
    }
    // Without unnamed files (or /proc): a temporary name, which the sweep of
    // leftovers knows beside the page.
    std::string temporary = TemporaryName(folder, TemporaryStem(target));
    copy = FileDescriptor(::mkstemp(temporary.data()));
    if (copy.get() < 0) return copy;
    if (!CopyAll(pageFd, copy.get()) ||
        ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, name_.c_str(), RENAME_NOREPLACE) != 0) {
      ::unlink(temporary.c_str());
      return FileDescriptor(-1);
    }
    SyncFolder(folder);
    return copy;
  }

  explicit Backup(std::optional<std::string> found)
      : name_(found.value_or(std::string())),
        fd_(found ? ::open(name_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW) : -1),
        found_(found.has_value()) {}

  std::string name_;
  FileDescriptor fd_;
  bool found_ = false, made_ = false, keep_ = false;
};

}  // namespace

ReplaceResult WriteInPlace(const fs::path& target, const fs::path& folder, bool folderWritable,
                           int newBytes, const FileStamp* expected, std::string* keptBackup) {
  FileDescriptor page(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
  if (page.get() < 0) return ReplaceResult::Failed;
  // Two runs of the program write one file one after the other, so neither
  // takes the other's backup for one a killed write left.
  if (!LockWithin(page.get())) return ReplaceResult::Failed;
  Backup backup(page.get(), target, folder, folderWritable);
  if (!backup.made()) return ReplaceResult::Failed;
  if (!Unchanged(expected, target)) return ReplaceResult::Changed;
  // Emptied first: a write cut short leaves the start of the new text, never
  // new text followed by old.
  const bool written =
      ::ftruncate(page.get(), 0) == 0 && CopyAll(newBytes, page.get()) && !FaultAt("write");
  if (!written) {
    if (!backup.RestoreInto(page.get()) && keptBackup) *keptBackup = backup.name();
    return ReplaceResult::Failed;
  }
  // A close that fails may mean the new text never reached the disk whole:
  // the backup, which holds the old text, stays and is named.
  if (!page.Close() || FaultAt("close")) {
    backup.Keep();
    if (keptBackup) *keptBackup = backup.name();
    return ReplaceResult::Failed;
  }
  backup.Remove();
  return ReplaceResult::Replaced;
}

}  // namespace marlgate
