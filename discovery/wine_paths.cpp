/*
 * Maps a Windows drive path to a path on this system in two steps: the prefix folder is picked
 * from the environment or the home folder, then the drive letter selects a folder below it.
 * Nothing is cached, so each call sees the current environment. An empty home or prefix means that
 * none was found.
 */
#include "discovery/wine_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "io/files.h"
#include "io/text.h"

namespace marlgate {
namespace {

constexpr std::string_view kDriveCFolder = "drive_c";
constexpr std::string_view kDosDevicesFolder = "dosdevices";

// "X:" alone, or followed by a separator.
bool IsDrivePath(std::string_view path) {
  return path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':' &&
         (path.size() == 2 || path[2] == '\\' || path[2] == '/');
}

bool LinkExists(const std::string& path) {
  struct stat info {};
  // Looks at the link itself, so a dangling one still counts as present and C: keeps going through
  // it.
  return ::lstat(path.c_str(), &info) == 0;
}

// The prefix folder of a drive letter: its dosdevices link, or drive_c for C:
// when the prefix has no link for it.
std::string DriveFolder(const std::string& prefix, char letter) {
  const char drive[] = {ToLowerAscii(letter), ':', '\0'};
  std::string link = JoinPath(JoinPath(prefix, kDosDevicesFolder), drive);
  if (drive[0] == 'c' && !LinkExists(link)) return JoinPath(prefix, kDriveCFolder);
  return link;
}

}  // namespace

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::vector<char> buffer(16 * 1024);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // A user without an entry also gives 0, but with found left null.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir)
    return found->pw_dir;
  return {};
}

std::string WinePrefix() {
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix) return prefix;
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  return JoinPath(home, ".wine");
}

std::string NativePath(std::string_view windowsPath) {
  if (!IsDrivePath(windowsPath)) return std::string(windowsPath);
  std::string path = DriveFolder(WinePrefix(), windowsPath[0]);
  // The rest keeps its leading separator and can be appended directly: "D:\a\b" adds "/a/b", "D:"
  // adds nothing.
  for (const char c : windowsPath.substr(2)) path += c == '\\' ? '/' : c;
  return path;
}

}  // namespace marlgate
