// Finds the installed browsers through their registry traces.
#include "platform/source_detection.h"

#include "core/constants.h"
#include "platform/registry.h"

namespace marlgate {
namespace {

// The value of the version's first character: a digit counts as itself,
// anything else as 0 (so "10.0" counts as 1 and " 4.05" as 0).
int FirstDigitValue(std::string_view version) {
  if (version.empty() || version[0] < '0' || version[0] > '9') return 0;
  return version[0] - '0';
}

// The bookmark file of the current Communicator profile. A missing profile
// name or folder is used as it is: the key path then ends in the backslash,
// and the file path is the bare file name.
std::string CommunicatorBookmarkFile() {
  const std::string profile =
      ReadRegistryString(RootKey::LocalMachine, kNetscapeUsersKey, kCurrentProfileValue);
  std::string profileKey(kNetscapeUsersKey);
  profileKey += '\\';
  profileKey += profile;
  std::string folder = ReadRegistryString(RootKey::LocalMachine, profileKey, kProfileFolderValue);
  folder += kProfileBookmarkFile;
  return folder;
}

std::string NavigatorBookmarkFile() {
  return ReadRegistryString(RootKey::CurrentUser, kBookmarkListKey, kBookmarkFileValue);
}

void DetectNetscape(State& state, std::vector<std::string>& entries) {
  const std::string version =
      ReadRegistryString(RootKey::LocalMachine, kNetscapeKey, kNetscapeVersionValue);
  if (version.empty()) {
    const std::string bookmarkFile = NavigatorBookmarkFile();
    if (bookmarkFile.empty()) return;
    entries.emplace_back(kSourceNavigator);
    state.navigatorBookmarkPath = NativePath(bookmarkFile);
    return;
  }
  if (FirstDigitValue(version) == kCommunicatorMajorVersion) {
    entries.emplace_back(kSourceCommunicator);
    state.navigatorBookmarkPath = NativePath(CommunicatorBookmarkFile());
  } else {
    entries.emplace_back(kSourceNavigator);
    state.navigatorBookmarkPath = NativePath(NavigatorBookmarkFile());
  }
}

void DetectExplorer(State& state, std::vector<std::string>& entries) {
  if (ReadRegistryString(RootKey::LocalMachine, kExplorerKey, kExplorerVersionValue).empty())
    return;
  entries.emplace_back(kSourceExplorer);
  state.favoritesPath =
      NativePath(ReadRegistryString(RootKey::CurrentUser, kShellFoldersKey, kFavoritesValue));
}

}  // namespace

std::vector<std::string> DetectSources(State& state) {
  std::vector<std::string> entries;
  DetectNetscape(state, entries);
  DetectExplorer(state, entries);
  if (!entries.empty()) entries.emplace_back(kSourceAnyHtml);
  return entries;
}

}  // namespace marlgate
