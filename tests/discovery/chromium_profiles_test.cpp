// Chromium-family detection on fake HOMEs built from the Local State and the
// profiles of a real Chromium run (a "Default" profile and a second one).
#include "discovery/chromium_profiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "discovery/browser_profiles.h"
#include "discovery/source_detection.h"
#include "sources/source_reading.h"
#include "support/scoped_env.h"
#include "support/test_support.h"

namespace marlgate {
namespace {

namespace fs = std::filesystem;
using test::Fixture;
using test::ScopedEnv;
using test::TempDir;
using test::WriteBytes;

// Chromium's own user-data folder: Local State names "Default" "Your
// Chromium" and "Profile 1" "Person 1"; both folders hold a Bookmarks file.
const fs::path kUserData = Fixture("browsers/chromium/config/chromium");

// Runs the detection and returns "browser / profile" in the order found, so that callers compare
// names and order at once. Each result is also checked to be a non-Firefox one whose path is an
// existing Bookmarks file.
std::vector<std::string> Found(const std::string& home) {
  std::vector<std::string> found;
  for (const BrowserProfile& p : FindChromiumProfiles(home)) {
    EXPECT_FALSE(p.firefox);
    EXPECT_TRUE(fs::is_regular_file(p.path)) << p.path;
    EXPECT_EQ(fs::path(p.path).filename(), "Bookmarks");
    found.push_back(p.browser + " / " + p.profile);
  }
  return found;
}

// A copy of the real user-data folder at `folder`, with `localState` in place
// of its Local State ("" leaves none, "real" keeps Chromium's).
void Lay(const fs::path& folder, const std::string& localState = "real") {
  // The recursive copy creates the last folder itself but not missing ones above it.
  fs::create_directories(folder.parent_path());
  fs::copy(kUserData, folder, fs::copy_options::recursive);
  // Anything but "real" removes the copied file first; an empty string then leaves it missing,
  // other text is written in its place.
  if (localState != "real") fs::remove(folder / "Local State");
  if (!localState.empty() && localState != "real") WriteBytes(folder / "Local State", localState);
}

class ChromiumProfilesTest : public testing::Test {
 protected:
  TempDir home;
  // Without this, a value set on the machine running the tests would lead the search away from the
  // fake home.
  ScopedEnv xdg{"XDG_CONFIG_HOME", std::nullopt};
};

TEST_F(ChromiumProfilesTest, FindsNativeFlatpakAndSnapLayoutsWithTheBrowsersNames) {
  Lay(home.path() / ".config/chromium");
  Lay(home.path() / ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser");
  Lay(home.path() / "snap/chromium/common/chromium");
  Lay(home.path() / ".config/microsoft-edge");
  // The order is not the one the folders were laid in: variants of one browser stay together, so
  // Chromium's Snap comes before Brave although Brave was laid earlier. Native installs carry no
  // suffix.
  EXPECT_EQ(
      Found(home.path().string()),
      (std::vector<std::string>{"Chromium / Your Chromium", "Chromium / Person 1",
                                "Chromium (Snap) / Your Chromium", "Chromium (Snap) / Person 1",
                                "Brave (Flatpak) / Your Chromium", "Brave (Flatpak) / Person 1",
                                "Microsoft Edge / Your Chromium", "Microsoft Edge / Person 1"}));
}

TEST_F(ChromiumProfilesTest, DefaultFirstThenTheBrowsersOrderThenTheRestByName) {
  const fs::path folder = home.path() / ".config/google-chrome";
  // "Default" leads although profiles_order puts it second; "Profile 3" follows from that list,
  // and "Gone" drops out for want of a folder. The other two are sorted by name, "Person 1" before
  // "Profile 2", whose empty name gives way to the folder's.
  Lay(folder,
      R"({"profile": {"info_cache": {"Profile 3": {"name": "Work"}, "Default": {"name": "Home"},
          "Profile 1": {"name": "Person 1"}, "Profile 2": {"name": ""}},
          "profiles_order": ["Profile 3", "Default", "Gone"], "last_used": "Profile 3"}})");
  // Copies of Profile 1 bring along the Bookmarks file that makes a folder count as a source.
  for (const char* extra : {"Profile 3", "Profile 2"})
    fs::copy(folder / "Profile 1", folder / extra, fs::copy_options::recursive);
  // Profile folders without bookmarks, and the browser's own folders, are no sources.
  fs::create_directories(folder / "Profile 4");
  WriteBytes(folder / "Profile 4/Preferences", "{}");
  fs::create_directories(folder / "Guest Profile");
  EXPECT_EQ(Found(home.path().string()),
            (std::vector<std::string>{"Google Chrome / Home", "Google Chrome / Work",
                                      "Google Chrome / Person 1", "Google Chrome / Profile 2"}));
}

TEST_F(ChromiumProfilesTest, WithoutAReadableLocalStateProfilesKeepTheirFolderNames) {
  // In turn: no file at all, JSON cut off in the middle, valid JSON that is an array instead of an
  // object, and bytes that are not text. Each must lose only the display names, not the profiles.
  for (const std::string& localState : {std::string(), std::string("{\"profile\": "),
                                        std::string("[1, 2]"), std::string("\xff\xfe")}) {
    SCOPED_TRACE(localState);
    // A new home for each round, because fs::copy reports an error on files that already exist.
    TempDir fresh;
    Lay(fresh.path() / ".config/vivaldi", localState);
    EXPECT_EQ(Found(fresh.path().string()),
              (std::vector<std::string>{"Vivaldi / Default", "Vivaldi / Profile 1"}));
  }
}

TEST_F(ChromiumProfilesTest, FollowsXdgConfigHomeAndOffersALinkedFolderOnce) {
  const fs::path config = home.path() / "elsewhere";
  Lay(config / "chromium");
  // Nothing is laid under .config here, so the profiles can be found only through the variable.
  ScopedEnv moved("XDG_CONFIG_HOME", config.string());
  EXPECT_EQ(Found(home.path().string()),
            (std::vector<std::string>{"Chromium / Your Chromium", "Chromium / Person 1"}));
  // The Flatpak folder linked to the native one: the same files, offered once.
  fs::create_directories(home.path() / ".var/app/org.chromium.Chromium/config");
  // Two paths now lead to each Bookmarks file. Comparing the paths as written would give four
  // results instead of two.
  fs::create_directory_symlink(config / "chromium",
                               home.path() / ".var/app/org.chromium.Chromium/config/chromium");
  EXPECT_EQ(Found(home.path().string()).size(), 2u);
}

TEST_F(ChromiumProfilesTest, BrowserProfilesListsTheChromiumFamilyAfterFirefoxWithItsReader) {
  Lay(home.path() / ".config/chromium");
  // This home has no Firefox folder, so the Chromium profiles start at index 0.
  const std::vector<BrowserProfile> all = FindBrowserProfiles(home.path().string());
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].browser, "Chromium");
  EXPECT_EQ(all[0].profile, "Your Chromium");
  // The path names the Bookmarks file itself, not the profile's folder.
  EXPECT_EQ(all[0].path, (home.path() / ".config/chromium/Default/Bookmarks").string());
  EXPECT_FALSE(all[0].firefox);
}

// The source list's entry of a profile runs the Chromium reader on it.
TEST_F(ChromiumProfilesTest, AProfilesSourceEntryReadsItsBookmarks) {
  Lay(home.path() / ".config/chromium");
  // Points Wine at a folder that does not exist, so a Wine setup on the machine running the test
  // plays no part.
  ScopedEnv wine("WINEPREFIX", (home.path() / "no-wine").string());
  State state;
  const std::vector<SourceEntry> entries = DetectSourceEntries(state, home.path().string());
  const auto entry = std::find_if(entries.begin(), entries.end(), [](const SourceEntry& e) {
    return e.text == "Chromium — Person 1";
  });
  // Has to stop the test here: the iterator is dereferenced next, which is undefined at end().
  ASSERT_NE(entry, entries.end());
  EXPECT_EQ(entry->kind, SourceKind::ChromiumProfile);
  ReadSourceEntry(state, *entry);
  // Only the second profile's link may appear, which shows that the entry led to its own file and
  // not to that of "Default". The apostrophe is stored escaped, as &#39;.
  EXPECT_EQ(test::DumpTree(state),
            "\\ <_top>\n  Bookmarks bar <_Bookmarks bar>\n"
            "    Second profile&#39;s link <https://www.kernel.org/>\n");
}

TEST_F(ChromiumProfilesTest, NoFoldersNoProfiles) {
  // An existing but empty home and one that does not exist must both give an empty list, without
  // an exception from walking a missing folder.
  EXPECT_TRUE(FindChromiumProfiles(home.path().string()).empty());
  EXPECT_TRUE(FindChromiumProfiles("/nonexistent/home").empty());
}

}  // namespace
}  // namespace marlgate
