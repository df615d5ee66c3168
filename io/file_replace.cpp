/*
 * Replaces whole files, finds the old text again after an interrupted write in place, and removes
 * leftover temporary files. Both ReplaceFile forms end in ReplaceFileBytes, which sends the parts
 * through a ReplaceStream. A caller that rebuilds a file starts with ReadFileToRewrite and can
 * pass the stamp from it as `unchangedSince`, so that an edit made in between is not overwritten.
 */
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
#include "io/replace_stream.h"
#include "io/text.h"

namespace marlgate {

std::function<bool(std::string_view stage)> replaceFileFaultForTesting;

namespace fs = std::filesystem;

bool ReplaceFile(const std::string& path, std::string_view text, std::string* keptBackup) {
  return ReplaceFile(path, std::span<const std::string_view>(&text, 1), keptBackup);
}

bool ReplaceFile(const std::string& path, std::span<const std::string_view> parts,
                 std::string* keptBackup) {
  if (LocaleIsPassThrough())
    return ReplaceFileBytes(path, parts, nullptr, nullptr, keptBackup) == ReplaceResult::Replaced;
  // Encoded as one text: a character may straddle two parts.
  const std::string encoded = EncodeToLocale(Joined(parts));
  // Only a view: `encoded` has to live until ReplaceFileBytes returns.
  const std::string_view encodedView = encoded;
  return ReplaceFileBytes(path, std::span<const std::string_view>(&encodedView, 1), nullptr,
                          nullptr, keptBackup) == ReplaceResult::Replaced;
}

ReplaceResult ReplaceFileBytes(const std::string& path, std::span<const std::string_view> parts,
                               const FileStamp* unchangedSince, LeftoverSweep* sweep,
                               std::string* keptBackup) {
  ReplaceStream stream(path, unchangedSince);
  stream.Write(parts);
  return stream.Finish(sweep, keptBackup);
}

std::optional<StampedBytes> ReadFileToRewrite(const std::string& path) {
  int error = 0;
  return ReadFileToRewrite(path, error);
}

std::optional<StampedBytes> ReadFileToRewrite(const std::string& path, int& error) {
  std::optional<StampedBytes> file = ReadStampedFile(path, error);
  const auto target = path.empty() ? std::nullopt : WriteTarget(path);
  // A file that exists but cannot be read is reported as such, even if it has a backup. One that
  // is missing goes on to the search, as its backup may hold the only text left.
  if (!target || (!file && FileExists(path))) return file;
  const auto found = FoundBackup(*target, FolderOf(*target));
  if (!found) return file;
  std::optional<StampedBytes> backup = ReadStampedFile(*found);
  if (!backup) return file;
  StampedBytes cut;
  cut.bytes = std::move(backup->bytes);
  // The stamp is that of the file, not of the backup, because the next replace compares it with
  // the file. If a page of 900 bytes was cut at 300, `bytes` has the 900 from the backup and
  // `cutShort` the 300. For a missing file the stamp says so, and `cutShort` is empty but set.
  cut.stamp = file ? file->stamp : FileStamp{};
  cut.cutShort = file ? std::move(file->bytes) : std::string();
  return cut;
}

bool HasCutShortWrite(const std::string& path) {
  const auto target = path.empty() ? std::nullopt : WriteTarget(path);
  return target && FoundBackup(*target, FolderOf(*target));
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
    // closedir closes the descriptor its stream was made from, so the stream gets a duplicate and
    // `dirFd` stays open for the removals below.
    DIR* dir = ::fdopendir(::dup(dirFd.get()));
    if (!dir) continue;
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name.size() <= kRandomPart || name.front() != '.') continue;
      // With a random part of six characters, ".page.html.a1B2c3" splits at 11 into the stem
      // ".page.html." and "a1B2c3". A backup's name ends in "~", which is not alphanumeric, so it
      // is never taken for a leftover.
      const std::size_t stemSize = name.size() - kRandomPart;
      if (IsRandomPart(name.substr(stemSize)) && stems.contains(name.substr(0, stemSize)))
        leftovers.emplace_back(name);
    }
    ::closedir(dir);
    // Removed only after the listing is finished, so that the folder does not change under
    // readdir. A link is judged itself, not its target, and therefore stays.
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
  // Asked before access, which would grant root a write to a file of mode 0444.
  if ((st.st_mode & kAnyWriteBit) == 0) return EACCES;
  return ::access(path.c_str(), W_OK) == 0 ? 0 : errno;
}

}  // namespace marlgate
