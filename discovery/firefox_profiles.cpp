// Reads the profile lists of the Firefox family. The profile the browser
// really opens is the Default= of its [Install…] section: a first run also
// writes a "default" profile marked Default=1 that is never opened and has
// no bookmarks. Default=1 counts only where no install names a profile.
#include "discovery/firefox_profiles.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "io/files.h"
#include "io/lines.h"
#include "io/text.h"
#include "io/whole_file.h"

namespace marlgate {

namespace {

constexpr std::string_view kPlacesFile = "places.sqlite";
constexpr std::string_view kProfilesIni = "profiles.ini";
constexpr std::string_view kInstallsIni = "installs.ini";
constexpr std::string_view kProfileSection = "Profile";
constexpr std::string_view kInstallSection = "Install";

struct IniSection {
  std::string name;
  std::map<std::string, std::string, std::less<>> values;
  std::string Value(std::string_view key) const {
    const auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
  }
};

// The sections of an INI file in file order; none when it cannot be read,
// is no regular file or is larger than kLargestProfileList. Read as bytes:
// the file is UTF-8 and names paths, whatever the locale.
std::vector<IniSection> ReadIni(const std::string& path) {
  const auto file = ReadSmallFile(path, kLargestProfileList);
  if (!file) return {};
  std::vector<IniSection> sections;
  LineSplitter lines(file->Bytes());
  for (std::string_view line; lines.Next(line);) {
    line = TrimBlanks(line);
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      sections.push_back({std::string(line.substr(1, line.size() - 2)), {}});
    } else if (const auto equals = line.find('='); equals != npos && !sections.empty()) {
      sections.back().values.emplace(TrimBlanks(line.substr(0, equals)),
                                     TrimBlanks(line.substr(equals + 1)));
    }
  }
  return sections;
}

struct ListedProfile {
  std::string name, pathValue, folder;
  bool markedDefault = false;
};

// Each install's Default= (the profile's Path= as profiles.ini writes it);
// installs.ini first, then the copies in profiles.ini.
std::vector<std::string> InstallDefaults(const std::vector<IniSection>& installs,
                                         const std::vector<IniSection>& profilesIni) {
  std::vector<std::string> defaults;
  for (const IniSection& section : installs) defaults.push_back(section.Value("Default"));
  for (const IniSection& section : profilesIni)
    if (section.name.starts_with(kInstallSection)) defaults.push_back(section.Value("Default"));
  std::erase(defaults, std::string());
  return defaults;
}

// The profiles one profile folder's profiles.ini (and installs.ini) lists,
// in the order of FindFirefoxProfiles, named for `browser`.
std::vector<BrowserProfile> ReadFirefoxProfileFolder(const std::string& browser,
                                                     const std::string& folder) {
  const auto profilesIni = ReadIni(JoinPath(folder, kProfilesIni));
  std::vector<ListedProfile> listed;
  for (const IniSection& section : profilesIni) {
    if (!section.name.starts_with(kProfileSection)) continue;
    ListedProfile profile{
        section.Value("Name"), section.Value("Path"), {}, section.Value("Default") == "1"};
    if (profile.pathValue.empty()) continue;
    profile.folder = section.Value("IsRelative") == "1" ? JoinPath(folder, profile.pathValue)
                                                        : profile.pathValue;
    if (profile.name.empty()) profile.name = profile.pathValue;
    listed.push_back(std::move(profile));
  }

  // The order: the installs' defaults, else the one marked Default=1; then
  // the rest as listed. Each step looks profiles up, never runs through
  // them all, so thousands of profiles list in linear time.
  std::vector<std::size_t> order;
  std::vector<bool> taken(listed.size());
  const auto add = [&order, &taken](std::size_t index) {
    if (!taken[index]) order.push_back(index);
    taken[index] = true;
  };
  std::unordered_multimap<std::string_view, std::size_t> byPath;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    byPath.emplace(listed[i].pathValue, i);
    if (listed[i].folder != listed[i].pathValue) byPath.emplace(listed[i].folder, i);
  }
  for (const std::string& wanted :
       InstallDefaults(ReadIni(JoinPath(folder, kInstallsIni)), profilesIni)) {
    // In the order listed, as a search from the front would find them.
    std::vector<std::size_t> matches;
    for (auto [at, end] = byPath.equal_range(wanted); at != end; ++at)
      matches.push_back(at->second);
    std::sort(matches.begin(), matches.end());
    for (const std::size_t index : matches) add(index);
  }
  if (order.empty())
    for (std::size_t i = 0; i < listed.size(); ++i)
      if (listed[i].markedDefault) add(i);
  for (std::size_t i = 0; i < listed.size(); ++i) add(i);

  std::vector<BrowserProfile> found;
  for (const std::size_t index : order) {
    const ListedProfile* profile = &listed[index];
    std::string places = JoinPath(profile->folder, kPlacesFile);
    // A profile the browser never opened has no bookmarks to offer.
    if (!places.starts_with('/') || !FileExists(places)) continue;
    found.push_back({browser, profile->name, std::move(places), true});
  }
  return found;
}

}  // namespace

std::vector<BrowserProfile> FindFirefoxProfiles(const std::string& home) {
  const std::string config = ConfigFolder(home);
  const std::pair<std::string_view, std::string> folders[] = {
      {"Firefox", JoinPath(home, ".mozilla/firefox")},
      {"Firefox", JoinPath(config, "mozilla/firefox")},
      {"Firefox (Flatpak)", JoinPath(home, ".var/app/org.mozilla.firefox/.mozilla/firefox")},
      {"Firefox (Flatpak)", JoinPath(home, ".var/app/org.mozilla.firefox/config/mozilla/firefox")},
      {"Firefox (Snap)", JoinPath(home, "snap/firefox/common/.mozilla/firefox")},
      {"LibreWolf", JoinPath(home, ".librewolf")},
      {"LibreWolf (Flatpak)", JoinPath(home, ".var/app/io.gitlab.librewolf-community/.librewolf")},
      {"Waterfox", JoinPath(home, ".waterfox")},
      {"Waterfox (Flatpak)", JoinPath(home, ".var/app/net.waterfox.waterfox/.waterfox")},
  };
  std::vector<BrowserProfile> found;
  for (const auto& [browser, folder] : folders)
    AppendDistinctProfiles(found, ReadFirefoxProfileFolder(std::string(browser), folder));
  return found;
}

}  // namespace marlgate
