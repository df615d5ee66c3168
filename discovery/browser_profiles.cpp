/*
 * Gathers the profiles of two browser families into one list, Firefox first, and holds two helpers
 * the Chromium search calls: the settings folder lookup and the merge that drops repeated files.
 */
#include "discovery/browser_profiles.h"

#include <sys/stat.h>

#include <optional>
#include <set>
#include <utility>

#include "discovery/chromium_profiles.h"
#include "discovery/firefox_profiles.h"
#include "io/files.h"

namespace marlgate {

namespace {

// stat follows symbolic links, so a file and a link to it give the same pair of device and inode.
std::optional<std::pair<dev_t, ino_t>> FileIdentity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return std::pair(st.st_dev, st.st_ino);
}

}  // namespace

std::vector<BrowserProfile> FindBrowserProfiles(const std::string& home) {
  std::vector<BrowserProfile> profiles = FindFirefoxProfiles(home);
  for (BrowserProfile& profile : FindChromiumProfiles(home)) profiles.push_back(std::move(profile));
  return profiles;
}

std::string ConfigFolder(const std::string& home) {
  return UserBaseFolder(UserFolder::Config, home);
}

void AppendDistinctProfiles(std::vector<BrowserProfile>& found, std::vector<BrowserProfile> more) {
  // Each file looked at once, not once for every profile after it.
  if (more.empty()) return;  // most browsers are not installed
  std::set<std::pair<dev_t, ino_t>> known;
  for (const BrowserProfile& profile : found)
    if (const auto identity = FileIdentity(profile.path)) known.insert(*identity);
  for (BrowserProfile& profile : more) {
    const auto identity = FileIdentity(profile.path);
    // A file without an identity is dropped, and a failed insert means a repeat, in `found` or
    // earlier in `more`; the first one seen stays.
    if (identity && known.insert(*identity).second) found.push_back(std::move(profile));
  }
}

}  // namespace marlgate
