// Profiles of the Chromium family (Chromium, Google Chrome, Brave, Vivaldi,
// Microsoft Edge; native, Flatpak and Snap), found through each browser's
// user-data folder and its Local State.
#pragma once

#include <string>
#include <vector>

#include "discovery/browser_profiles.h"

namespace marlgate {

// Every profile with a Bookmarks file, browser by browser; each browser's
// "Default" profile first.
std::vector<BrowserProfile> FindChromiumProfiles(const std::string& home);

// The profiles of one user-data folder (the one that holds Local State),
// named for `browser`: "Default" first, then in the order of the browser's
// profile list, then any other profile folder by name.
std::vector<BrowserProfile> ReadChromiumUserData(const std::string& browser,
                                                 const std::string& folder);

}  // namespace marlgate
