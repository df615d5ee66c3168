#include "platform/browser_profiles.h"

#include "platform/firefox_profiles.h"

namespace marlgate {

std::vector<BrowserProfile> FindBrowserProfiles(const std::string& home) {
  std::vector<BrowserProfile> profiles = FindFirefoxProfiles(home);
  // CHROMIUM: append FindChromiumProfiles(home) (platform/chromium_profiles.h) here.
  return profiles;
}

}  // namespace marlgate
