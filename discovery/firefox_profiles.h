// Profiles of the Firefox family (Firefox, LibreWolf, Waterfox; native,
// Flatpak and Snap), found through each browser's profiles.ini.
#pragma once

#include <string>
#include <vector>

#include "discovery/browser_profiles.h"

namespace marlgate {

// Every profile with a places.sqlite, browser by browser; each browser's
// profile the browser really opens first.
std::vector<BrowserProfile> FindFirefoxProfiles(const std::string& home);

}  // namespace marlgate
