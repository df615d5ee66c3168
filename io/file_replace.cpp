#include "io/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <filesystem>
#include <utility>
#include <vector>

#include "io/codepage.h"
#include "io/file_backup.h"
#include "io/file_writing.h"
#include "io/text.h"

namespace marlgate {

std::function<bool(std::string_view stage)> replaceFileFaultForTesting;

namespace {

namespace fs = std::filesystem;

constexpr int kMaxSymlinkHops = 40;
constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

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
