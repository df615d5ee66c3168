/*
 * Gathers the browser profiles found for a home folder into one list, Firefox profiles first, then
 * the Chromium ones.
 */
#include "platform/browser_profiles.h"

#include <utility>

#include "platform/chromium_profiles.h"
#include "platform/firefox_profiles.h"

namespace marlgate {

std::vector<BrowserProfile> FindBrowserProfiles(const std::string& home) {
  std::vector<BrowserProfile> profiles = FindFirefoxProfiles(home);
  for (BrowserProfile& profile : FindChromiumProfiles(home)) profiles.push_back(std::move(profile));
  return profiles;
}

}  // namespace marlgate
