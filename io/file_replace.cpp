#include "io/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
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

// Temporary files and backups are named ".NAME.XXXXXX" beside the page: the
// name is cut at a character boundary so that it fits wherever the page's
// name does. This is also the pattern by which leftovers are known.
constexpr std::size_t kRandomPart = 6;
constexpr std::string_view kRandomTemplate = "XXXXXX";
// Takes the place of the random part's last character in the name of a
// backup that is kept.
constexpr char kKeptMark = '~';

std::string TemporaryStem(const fs::path& target) {
  const std::string name = target.filename().string();
  const std::size_t room = NAME_MAX - kRandomPart - 2;
  std::size_t keep = std::min(name.size(), room);
  // Not inside a UTF-8 sequence: continuation bytes are 10xxxxxx.
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
    --keep;
  std::string stem;
  stem.reserve(keep + 2);
  stem += '.';
  stem.append(name, 0, keep);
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

// The user's cache folder for backups of pages whose own folder is not
// writable; made when missing.
std::optional<fs::path> CacheFolder() {
  const std::string own = ProgramUserFolder(UserFolder::Cache);
  if (own.empty()) return std::nullopt;
  const fs::path folder = own;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder, ec)) return std::nullopt;
  return folder;
}

// Where a backup of the page goes: beside it, or in the user's cache folder
// when its own folder is not writable. Empty when there is no such place.
std::string BackupName(const fs::path& target, const fs::path& folder, bool folderWritable) {
  std::optional<fs::path> where;
  if (folderWritable) where = folder;
  if (!where) where = CacheFolder();
  return where ? TemporaryName(*where, TemporaryStem(target)) : std::string();
}

// A flushed copy of the page, removed at the end of its scope unless kept.
class Backup {
 public:
  Backup(int pageFd, const fs::path& target, const fs::path& folder, bool folderWritable)
      : name_(BackupName(target, folder, folderWritable)),
        fd_(name_.empty() ? -1 : ::mkstemp(name_.data())) {
    if (fd_.get() < 0) {
      name_.clear();
      return;
    }
    if (!CopyAll(pageFd, fd_.get())) return;
    SyncFolder(fs::path(name_).parent_path());
    made_ = true;
  }
  ~Backup() {
    if (!name_.empty() && !keep_) ::unlink(name_.c_str());
  }
  Backup(const Backup&) = delete;
  Backup& operator=(const Backup&) = delete;
  bool made() const { return made_; }
  const std::string& name() const { return name_; }
  // Puts the old bytes back into the page; keeps the backup when that fails.
  // A kept backup is never removed, also not from the cache folder: it may
  // hold the only copy of the user's text.
  bool RestoreInto(int pageFd) {
    keep_ = FaultAt("restore") || !CopyAll(fd_.get(), pageFd);
    if (keep_) MoveOutOfLeftovers();
    return !keep_;
  }

 private:
  // A later write of the page removes the leftovers of killed runs beside
  // it: a kept backup leaves their pattern. No file of the new name is
  // replaced; where the rename fails, the backup stays under its name.
  void MoveOutOfLeftovers() {
    std::string kept = name_;
    kept.back() = kKeptMark;
    if (::renameat2(AT_FDCWD, name_.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) != 0) return;
    name_ = std::move(kept);
    SyncFolder(fs::path(name_).parent_path());
  }

  std::string name_;
  FileDescriptor fd_;
  bool made_ = false, keep_ = false;
};

ReplaceResult WriteInPlace(const fs::path& target, const fs::path& folder, bool folderWritable,
                           std::span<const std::string_view> parts, const FileStamp* expected,
                           std::string* keptBackup) {
  FileDescriptor page(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
  if (page.get() < 0) return ReplaceResult::Failed;
  Backup backup(page.get(), target, folder, folderWritable);
  if (!backup.made()) return ReplaceResult::Failed;
  if (!Unchanged(expected, target)) return ReplaceResult::Changed;
  const bool written = ::lseek(page.get(), 0, SEEK_SET) == 0 && WriteAll(page.get(), parts) &&
                       !FaultAt("write") &&
                       ::ftruncate(page.get(), static_cast<off_t>(TotalSize(parts))) == 0 &&
                       ::fsync(page.get()) == 0;
  if (!written) {
    if (!backup.RestoreInto(page.get()) && keptBackup) *keptBackup = backup.name();
    return ReplaceResult::Failed;
  }
  return page.Close() ? ReplaceResult::Replaced : ReplaceResult::Failed;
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
