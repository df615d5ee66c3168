// Finds the installed browsers through their registry traces.
#include "discovery/source_detection.h"

#include "core/constants.h"
#include "discovery/browser_profiles.h"
#include "discovery/registry.h"
#include "io/text.h"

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

void DetectNetscape(State& state, std::vector<SourceEntry>& entries) {
  const std::string version =
      ReadRegistryString(RootKey::LocalMachine, kNetscapeKey, kNetscapeVersionValue);
  if (version.empty()) {
    const std::string bookmarkFile = NavigatorBookmarkFile();
    if (bookmarkFile.empty()) return;
    state.navigatorBookmarkPath = NativePath(bookmarkFile);
    entries.push_back(
        {std::string(kSourceNavigator), SourceKind::Navigator, state.navigatorBookmarkPath});
    return;
  }
  if (FirstDigitValue(version) == kCommunicatorMajorVersion) {
    state.navigatorBookmarkPath = NativePath(CommunicatorBookmarkFile());
    entries.push_back(
        {std::string(kSourceCommunicator), SourceKind::Navigator, state.navigatorBookmarkPath});
  } else {
    state.navigatorBookmarkPath = NativePath(NavigatorBookmarkFile());
    entries.push_back(
        {std::string(kSourceNavigator), SourceKind::Navigator, state.navigatorBookmarkPath});
  }
}

void DetectExplorer(State& state, std::vector<SourceEntry>& entries) {
  if (ReadRegistryString(RootKey::LocalMachine, kExplorerKey, kExplorerVersionValue).empty())
    return;
  state.favoritesPath =
      NativePath(ReadRegistryString(RootKey::CurrentUser, kShellFoldersKey, kFavoritesValue));
  entries.push_back({std::string(kSourceExplorer), SourceKind::Favorites, state.favoritesPath});
}

SourceEntry AnyHtmlFileEntry() {
  return {std::string(kSourceAnyHtml), SourceKind::AnyHtmlFile, {}};
}

// The described entries: the registry's browsers, then "any HTML File".
std::vector<SourceEntry> RegistrySources(State& state) {
  std::vector<SourceEntry> entries;
  DetectNetscape(state, entries);
  DetectExplorer(state, entries);
  if (!entries.empty()) entries.push_back(AnyHtmlFileEntry());
  return entries;
}

}  // namespace

std::vector<std::string> DetectSources(State& state) {
  std::vector<std::string> texts;
  for (SourceEntry& entry : RegistrySources(state)) texts.push_back(std::move(entry.text));
  return texts;
}

std::vector<SourceEntry> DetectSourceEntries(State& state, const std::string& home) {
  std::vector<SourceEntry> entries = RegistrySources(state);
  const std::vector<BrowserProfile> profiles =
      home.empty() ? std::vector<BrowserProfile>() : FindBrowserProfiles(home);
  // A browser of today alone is reason enough to offer reading any page.
  if (entries.empty() && !profiles.empty()) entries.push_back(AnyHtmlFileEntry());
  for (const BrowserProfile& profile : profiles) {
    std::string text = profile.browser;
    text += kSourceProfileJoin;
    // Names from the browsers' files: shown, and chosen, escaped.
    text += ShownEscaped(profile.profile);
    entries.push_back({std::move(text),
                       profile.firefox ? SourceKind::FirefoxProfile : SourceKind::ChromiumProfile,
                       profile.path});
  }
  if (!entries.empty())
    entries.push_back({std::string(kSourceBookmarksExport), SourceKind::BookmarksExport, {}});
  return entries;
}

}  // namespace marlgate
