// Today's browsers: the profiles of the Firefox family and of the Chromium
// family found under a home folder.
#pragma once

#include <string>
#include <vector>

namespace marlgate {

struct BrowserProfile {
  std::string browser;   // "Firefox", "LibreWolf", "Chromium", "Google Chrome", ...
  std::string profile;   // the name the browser shows for the profile
  std::string path;      // places.sqlite or Bookmarks
  bool firefox = false;  // which reader
};

// Profiles under `home` (native, Flatpak, Snap), each browser's own default
// profile first: the Firefox family, then the Chromium family.
std::vector<BrowserProfile> FindBrowserProfiles(const std::string& home);

// Where the browsers under `home` keep their settings: $XDG_CONFIG_HOME
// when it is an absolute path, else home/.config.
std::string ConfigFolder(const std::string& home);

// Appends the profiles of `more` whose file exists and is not already in
// `found`: one file reached through two folders (a link) is offered once.
void AppendDistinctProfiles(std::vector<BrowserProfile>& found, std::vector<BrowserProfile> more);

}  // namespace marlgate
