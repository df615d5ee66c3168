#include "io/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <cerrno>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "io/codepage.h"
#include "io/hash.h"
#include "io/paths.h"
#include "io/text.h"

namespace marlgate {

std::function<bool(std::string_view stage)> replaceFileFaultForTesting;

namespace {

namespace fs = std::filesystem;

constexpr int kMaxSymlinkHops = 40;
constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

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

// A world-writable folder with the sticky bit is shared: there, a link is
// followed only when it belongs to the user or to the folder's owner, as
// the kernel's protected-symlinks rule has it.
bool MayFollow(const fs::path& link, const struct stat& linkStat) {
  const fs::path folder = link.has_parent_path() ? link.parent_path() : fs::path(".");
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return false;
  const bool shared = (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
  return !shared || linkStat.st_uid == ::geteuid() || linkStat.st_uid == st.st_uid;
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

void SyncFolder(const fs::path& folder) {
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

FileStamp CurrentStamp(const fs::path& target) {
  struct stat st {};
  return ::stat(target.c_str(), &st) == 0 ? StampOf(st) : FileStamp{};
}

// Temporary files are named ".NAME.XXXXXX" beside the page: the name is cut
// at a character boundary so that it fits wherever the page's name does.
// This is also the pattern by which leftovers are known.
constexpr std::size_t kRandomPart = 6;
constexpr std::string_view kRandomTemplate = "XXXXXX";

// The first bytes of `name` that fit in `room`, cut behind a whole
// character (UTF-8 continuation bytes are 10xxxxxx).
std::string_view CutName(std::string_view name, std::size_t room) {
  std::size_t keep = std::min(name.size(), room);
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
    --keep;
  return name.substr(0, keep);
}

// ".NAME." with room behind it for an ending of `ending` bytes.
std::string TemporaryStem(const fs::path& target, std::size_t ending = kRandomPart) {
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

// True when the file is still the version the caller read (or when the
// caller asked for no such check).
bool Unchanged(const FileStamp* expected, const fs::path& target) {
  if (!expected) return true;
  (void)FaultAt("replace");  // a test may edit the file here
  return CurrentStamp(target) == *expected;
}

enum class RenameResult { Replaced, Changed, Failed, OwnerNotKept };

RenameResult WriteAndRename(const fs::path& target, const fs::path& folder, const std::string& stem,
                            std::span<const std::string_view> parts, mode_t mode,
                            const struct stat* old, const FileStamp* expected) {
  std::string tempName = TemporaryName(folder, stem);
  FileDescriptor temp(::mkstemp(tempName.data()));
  if (temp.get() < 0) return RenameResult::Failed;
  struct stat made {};
  bool written = WriteAll(temp.get(), parts) && !FaultAt("write") && ::fsync(temp.get()) == 0 &&
                 ::fchmod(temp.get(), mode) == 0 && ::fstat(temp.get(), &made) == 0;
  // Keep the page's owner and group: a user may give the group of a page
  // to a group of theirs, root may give anything.
  if (written && old && (made.st_uid != old->st_uid || made.st_gid != old->st_gid) &&
      ::fchown(temp.get(), old->st_uid, old->st_gid) != 0) {
    temp.Close();
    ::unlink(tempName.c_str());
    return RenameResult::OwnerNotKept;
  }
  const bool closed = temp.Close();
  if (written && closed && !Unchanged(expected, target)) {
    ::unlink(tempName.c_str());
    return RenameResult::Changed;
  }
  if (!written || !closed || FaultAt("rename") || ::rename(tempName.c_str(), target.c_str()) != 0) {
    ::unlink(tempName.c_str());
    return RenameResult::Failed;
  }
  SyncFolder(folder);
  return RenameResult::Replaced;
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

// A write in place keeps the file's old bytes in a backup until its new
// bytes are whole on disk. A file has one backup name, so that the next run
// finds the backup by the file's path: beside the file (".NAME.backup~"),
// or, where the file's folder is read-only, in the user's cache folder
// ("NAME.DIGEST.backup~", DIGEST that of the file's full path). Neither has
// the pattern of a leftover temporary file.
constexpr std::string_view kBackupEnding = "backup~";
constexpr std::size_t kDigestSize = 32;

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

std::optional<std::string> FoundBackup(const fs::path& target, const fs::path& folder) {
  for (const std::string& name : {BackupBeside(target, folder), BackupInCache(target)})
    if (IsOwnBackup(name)) return name;
  return std::nullopt;
}

void RemoveBackup(const std::string& name) {
  if (::unlink(name.c_str()) == 0) SyncFolder(fs::path(name).parent_path());
}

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

ReplaceResult WriteInPlace(const fs::path& target, const fs::path& folder, bool folderWritable,
                           std::span<const std::string_view> parts, const FileStamp* expected,
                           std::string* keptBackup) {
  FileDescriptor page(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
  if (page.get() < 0) return ReplaceResult::Failed;
  // Two runs of the program write one file one after the other, so neither
  // takes the other's backup for one a killed write left.
  ::flock(page.get(), LOCK_EX);
  Backup backup(page.get(), target, folder, folderWritable);
  if (!backup.made()) return ReplaceResult::Failed;
  if (!Unchanged(expected, target)) return ReplaceResult::Changed;
  // Emptied first: a write cut short leaves the start of the new text, never
  // new text followed by old.
  const bool written = ::ftruncate(page.get(), 0) == 0 && ::lseek(page.get(), 0, SEEK_SET) == 0 &&
                       WriteAll(page.get(), parts) && !FaultAt("write") && ::fsync(page.get()) == 0;
  if (!written) {
    if (!backup.RestoreInto(page.get()) && keptBackup) *keptBackup = backup.name();
    return ReplaceResult::Failed;
  }
  if (!page.Close()) return ReplaceResult::Failed;
  backup.Remove();
  return ReplaceResult::Replaced;
}

}  // namespace

bool ReplaceFile(const std::string& path, std::string_view text, std::string* keptBackup) {
  return ReplaceFile(path, std::span<const std::string_view>(&text, 1), keptBackup);
}

bool ReplaceFile(const std::string& path, std::span<const std::string_view> parts,
                 std::string* keptBackup) {
  if (LocaleIsPassThrough())
    return ReplaceFileBytes(path, parts, nullptr, nullptr, keptBackup) == ReplaceResult::Replaced;
  // Encoded as one text: a character may straddle two parts.
  const std::string encoded = EncodeToLocale(Joined(parts));
  const std::string_view encodedView = encoded;
  return ReplaceFileBytes(path, std::span<const std::string_view>(&encodedView, 1), nullptr,
                          nullptr, keptBackup) == ReplaceResult::Replaced;
}

ReplaceResult ReplaceFileBytes(const std::string& path, std::span<const std::string_view> parts,
                               const FileStamp* unchangedSince, LeftoverSweep* sweep,
                               std::string* keptBackup) {
  if (keptBackup) keptBackup->clear();
  if (path.empty()) return ReplaceResult::Failed;
  const auto target = WriteTarget(path);
  if (!target) return ReplaceResult::Failed;

  struct stat old {};
  const bool exists = ::stat(target->c_str(), &old) == 0;
  if (exists && (!S_ISREG(old.st_mode) || !Writable(*target, old))) return ReplaceResult::Failed;
  if (!exists && errno != ENOENT) return ReplaceResult::Failed;
  if (unchangedSince && (exists ? StampOf(old) : FileStamp{}) != *unchangedSince)
    return ReplaceResult::Changed;

  const fs::path folder = target->has_parent_path() ? target->parent_path() : fs::path(".");
  struct stat folderStat {};
  if (::stat(folder.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode))
    return ReplaceResult::Failed;
  const bool folderWritable = Writable(folder, folderStat);
  const std::string stem = TemporaryStem(*target);

  ReplaceResult result = ReplaceResult::Failed;
  if (!exists) {
    if (!folderWritable) return ReplaceResult::Failed;
    const RenameResult made =
        WriteAndRename(*target, folder, stem, parts, DefaultFileMode(), nullptr, unchangedSince);
    result = made == RenameResult::Replaced  ? ReplaceResult::Replaced
             : made == RenameResult::Changed ? ReplaceResult::Changed
                                             : ReplaceResult::Failed;
  } else {
    // A rename gives the name a new file: other names of the old one would
    // keep the old text, and a read-only folder does not allow it at all.
    bool inPlace = old.st_nlink > 1 || !folderWritable;
    if (!inPlace) {
      switch (
          WriteAndRename(*target, folder, stem, parts, old.st_mode & 07777, &old, unchangedSince)) {
        case RenameResult::Replaced:
          result = ReplaceResult::Replaced;
          break;
        case RenameResult::Changed:
          return ReplaceResult::Changed;
        case RenameResult::Failed:
          return ReplaceResult::Failed;
        case RenameResult::OwnerNotKept:
          inPlace = true;
          break;
      }
    }
    if (inPlace)
      result = WriteInPlace(*target, folder, folderWritable, parts, unchangedSince, keptBackup);
  }
  // A backup a killed write left is no longer needed once the file is whole.
  if (result == ReplaceResult::Replaced) {
    if (const auto found = FoundBackup(*target, folder)) RemoveBackup(*found);
  }
  if (result == ReplaceResult::Replaced && folderWritable) {
    if (sweep) {
      sweep->Add(folder.string(), stem);
    } else {
      LeftoverSweep own;
      own.Add(folder.string(), stem);
      own.Run();
    }
  }
  return result;
}

std::optional<StampedBytes> ReadFileToRewrite(const std::string& path) {
  int error = 0;
  return ReadFileToRewrite(path, error);
}

std::optional<StampedBytes> ReadFileToRewrite(const std::string& path, int& error) {
  std::optional<StampedBytes> file = ReadStampedFile(path, error);
  const auto target = path.empty() ? std::nullopt : WriteTarget(path);
  if (!target || (!file && FileExists(path))) return file;
  const fs::path folder = target->has_parent_path() ? target->parent_path() : fs::path(".");
  const auto found = FoundBackup(*target, folder);
  if (!found) return file;
  std::optional<StampedBytes> backup = ReadStampedFile(*found);
  if (!backup) return file;
  StampedBytes cut;
  cut.bytes = std::move(backup->bytes);
  cut.stamp = file ? file->stamp : FileStamp{};
  cut.cutShort = file ? std::move(file->bytes) : std::string();
  return cut;
}

std::optional<std::string> ReadTextFileOrItsBackup(const std::string& path) {
  std::optional<StampedBytes> read = ReadFileToRewrite(path);
  if (!read) return std::nullopt;
  if (LocaleIsPassThrough()) return std::move(read->bytes);
  return DecodeFromLocale(read->bytes);
}

void LeftoverSweep::Add(const std::string& folder, std::string stem) {
  stemsByFolder_[folder].insert(std::move(stem));
}

void LeftoverSweep::Run() {
  for (const auto& [folder, stems] : stemsByFolder_) {
    FileDescriptor dirFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() < 0) continue;
    DIR* dir = ::fdopendir(::dup(dirFd.get()));
    if (!dir) continue;
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name.size() <= kRandomPart || name.front() != '.') continue;
      const std::size_t stemSize = name.size() - kRandomPart;
      if (IsRandomPart(name.substr(stemSize)) && stems.contains(name.substr(0, stemSize)))
        leftovers.emplace_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : leftovers) {
      struct stat st {};
      if (::fstatat(dirFd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
        ::unlinkat(dirFd.get(), name.c_str(), 0);
    }
  }
  stemsByFolder_.clear();
}

bool CanWrite(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && Writable(path, st);
}

int WriteRefusal(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  if ((st.st_mode & kAnyWriteBit) == 0) return EACCES;
  return ::access(path.c_str(), W_OK) == 0 ? 0 : errno;
}

}  // namespace marlgate
