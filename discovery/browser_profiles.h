// Today's browsers: the profiles of the Firefox family and of the Chromium
// family found under a home folder.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace marlgate {

// The largest profiles.ini, installs.ini or Local State read: the real ones
// hold a few KiB (a Local State with dozens of profiles some 100 KiB); a
// larger file counts as none.
inline constexpr std::size_t kLargestProfileList = std::size_t{4} << 20;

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
