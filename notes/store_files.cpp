#include "notes/store_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "core/constants.h"
#include "io/sqlite_files.h"

namespace marlgate {
namespace {

constexpr std::string_view kDamagedSuffix = ".damaged-";
constexpr mode_t kFolderMode = 0700, kFileMode = 0600;
// How many names a damaged store tries aside before it gives up.
constexpr int kAsideNames = 100;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The folder of the store, made for the user alone when it is not there.
bool MakeFolder(const std::string& folder, std::string& problem) {
  struct stat info {};
  if (stat(folder.c_str(), &info) == 0) return true;
  const std::string parent = FolderOf(folder);
  if (parent != folder && !MakeFolder(parent, problem)) return false;
  if (mkdir(folder.c_str(), parent == FolderOf(parent) ? 0755 : kFolderMode) != 0 &&
      errno != EEXIST) {
    problem = folder + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d-%H%M%S", &local);
  return date;
}

bool PartExists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

}  // namespace

bool MakeStoreFolder(const std::string& path, std::string& problem) {
  return MakeFolder(FolderOf(path), problem);
}

// The file, made readable by the user alone before SQLite opens it (its
// -wal and -shm take the same bits).
bool MakeStoreFile(const std::string& path, std::string& problem) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kFileMode);
  if (fd < 0) {
    problem = path + ": " + std::strerror(errno);
    return false;
  }
  close(fd);
  return true;
}

// Moves the store and its -wal and -shm aside under one new name that none
// of them has yet, and gives that name; or nothing, with `problem` saying
// why, and every part where it was.
std::optional<std::string> MoveStoreAside(const std::string& path, std::string& problem) {
  const std::string stem = path + std::string(kDamagedSuffix) + Today();
  std::string aside;
  for (int tried = 0; tried < kAsideNames && aside.empty(); ++tried) {
    const std::string name = tried == 0 ? stem : stem + "-" + std::to_string(tried + 1);
    bool free = true;
    for (std::string_view part : kSqliteWalFiles)
      free = free && !PartExists(name + std::string(part));
    if (free) aside = name;
  }
  if (aside.empty()) {
    problem = path + ": " + std::string(kMsgNoteStoreNotMovedAside) + std::strerror(EEXIST);
    return std::nullopt;
  }
  std::vector<std::string_view> moved;
  for (std::string_view part : kSqliteWalFiles) {
    const std::string from = path + std::string(part), to = aside + std::string(part);
    if (!PartExists(from)) continue;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
      moved.push_back(part);
      continue;
    }
    problem = path + ": " + std::string(kMsgNoteStoreNotMovedAside) + std::strerror(errno);
    // Whole or not at all: a new store beside the old log would take it over.
    for (std::string_view back : moved) {
      const std::string undo = aside + std::string(back), home = path + std::string(back);
      std::rename(undo.c_str(), home.c_str());
    }
    return std::nullopt;
  }
  return aside;
}

}  // namespace marlgate
