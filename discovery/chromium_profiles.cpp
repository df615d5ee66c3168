// Chromium keeps one folder per profile beside a `Local State` file that
// names them ("Person 1"); the folder "Default" is the profile it makes
// first and opens when told nothing else. Local State is only read for the
// names: a profile is offered when its folder holds a Bookmarks file.
#include "discovery/chromium_profiles.h"

#include <simdjson.h>
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "io/files.h"
#include "io/whole_file.h"

namespace marlgate {

namespace {

constexpr std::string_view kLocalState = "Local State";
constexpr std::string_view kBookmarks = "Bookmarks";
constexpr std::string_view kDefaultProfile = "Default";

struct ProfileList {
  std::map<std::string, std::string, std::less<>> names;  // folder -> name shown
  std::vector<std::string> order;                         // profiles_order
};

// What Local State says of the profiles; nothing when it is missing or no
// JSON (the folders are then named by themselves).
ProfileList ReadLocalState(const std::string& path) {
  ProfileList list;
  const auto file = ReadSmallFile(path, kLargestProfileList, simdjson::SIMDJSON_PADDING);
  if (!file) return list;
  simdjson::dom::parser parser;
  simdjson::dom::element state;
  if (parser.parse(file->Bytes().data(), file->Bytes().size(), false).get(state)) return list;
  simdjson::dom::object cache;
  if (!state["profile"]["info_cache"].get(cache)) {
    for (const auto entry : cache) {
      std::string_view name;
      if (!entry.value["name"].get(name) && !name.empty())
        list.names.emplace(std::string(entry.key), std::string(name));
    }
  }
  simdjson::dom::array order;
  if (!state["profile"]["profiles_order"].get(order)) {
    for (const auto folder : order) {
      std::string_view text;
      if (!folder.get(text)) list.order.emplace_back(text);
    }
  }
  return list;
}

// The profile folders below `folder` that hold a Bookmarks file, by name.
std::vector<std::string> ProfileFolders(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (FileExists(JoinPath(JoinPath(folder, name), kBookmarks))) found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

std::vector<BrowserProfile> ReadChromiumUserData(const std::string& browser,
                                                 const std::string& folder) {
  const std::vector<std::string> folders = ProfileFolders(folder);
  if (folders.empty()) return {};
  const ProfileList list = ReadLocalState(JoinPath(folder, kLocalState));

  // Sorted folders and a set of those taken: linear in the profiles.
  std::vector<std::string> order;
  std::set<std::string_view> taken;
  const auto add = [&](std::string_view name) {
    const auto folder = std::lower_bound(folders.begin(), folders.end(), name);
    if (folder != folders.end() && *folder == name && taken.insert(*folder).second)
      order.emplace_back(name);
  };
  add(kDefaultProfile);
  for (const std::string& name : list.order) add(name);
  for (const std::string& name : folders) add(name);

  std::vector<BrowserProfile> found;
  for (const std::string& name : order) {
    const auto shown = list.names.find(name);
    found.push_back({browser, shown != list.names.end() ? shown->second : name,
                     JoinPath(JoinPath(folder, name), kBookmarks), false});
  }
  return found;
}

std::vector<BrowserProfile> FindChromiumProfiles(const std::string& home) {
  const std::string config = ConfigFolder(home);
  const auto flatpak = [&home](std::string_view app, std::string_view folder) {
    return JoinPath(JoinPath(JoinPath(home, ".var/app"), app), JoinPath("config", folder));
  };
  const std::pair<std::string_view, std::string> folders[] = {
      {"Chromium", JoinPath(config, "chromium")},
      {"Chromium (Flatpak)", flatpak("org.chromium.Chromium", "chromium")},
      {"Chromium (Snap)", JoinPath(home, "snap/chromium/common/chromium")},
      {"Google Chrome", JoinPath(config, "google-chrome")},
      {"Google Chrome Beta", JoinPath(config, "google-chrome-beta")},
      {"Google Chrome Dev", JoinPath(config, "google-chrome-unstable")},
      {"Google Chrome (Flatpak)", flatpak("com.google.Chrome", "google-chrome")},
      {"Brave", JoinPath(config, "BraveSoftware/Brave-Browser")},
      {"Brave (Flatpak)", flatpak("com.brave.Browser", "BraveSoftware/Brave-Browser")},
      {"Brave (Snap)", JoinPath(home, "snap/brave/current/.config/BraveSoftware/Brave-Browser")},
      {"Vivaldi", JoinPath(config, "vivaldi")},
      {"Vivaldi (Flatpak)", flatpak("com.vivaldi.Vivaldi", "vivaldi")},
      {"Microsoft Edge", JoinPath(config, "microsoft-edge")},
      {"Microsoft Edge (Flatpak)", flatpak("com.microsoft.Edge", "microsoft-edge")},
  };
  std::vector<BrowserProfile> found;
  for (const auto& [browser, folder] : folders)
    AppendDistinctProfiles(found, ReadChromiumUserData(std::string(browser), folder));
  return found;
}

}  // namespace marlgate
