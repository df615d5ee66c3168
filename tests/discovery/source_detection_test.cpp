/*
 * Runs source detection against prefix fixtures and checks both of its results: the list of
 * entries it returns and the bookmark paths it leaves in State. DetectSources covers what the
 * registry reveals; DetectSourceEntries is checked for adding browser profiles and the export to
 * that, and for giving each entry its kind and path. WINEPREFIX selects the fixture and has to be
 * set before the call. Every case starts with a new State, so no path from an earlier case can
 * satisfy a later one.
 */
#include "discovery/source_detection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/constants.h"
#include "support/scoped_env.h"
#include "support/test_support.h"

namespace marlgate {
namespace {

using test::Fixture;
using test::ScopedEnv;
using test::TempDir;
using test::WriteBytes;

// Fixture paths are known only at run time, so the tables hold a placeholder. The first one is
// replaced; text without any, such as "" or "\bookmark.htm", is returned as it is.
std::string WithPrefix(std::string text, const std::string& prefix) {
  constexpr std::string_view kPlaceholder = "{prefix}";
  if (const auto at = text.find(kPlaceholder); at != std::string::npos)
    text.replace(at, kPlaceholder.size(), prefix);
  return text;
}

// An empty path means that none was found, which does not rule out the entry: version_letter lists
// Navigator and still expects no path.
struct Detection {
  const char* prefix;  // folder below tests/fixtures/discovery/prefixes
  std::vector<std::string_view> entries;
  const char* navigatorPath;  // "{prefix}" stands for the prefix folder
  const char* favoritesPath;
};

TEST(DetectSources, FollowsTheRegistryTraces) {
  // H closes every list that has an entry and is absent from the empty ones, so it depends on a
  // browser being found.
  const std::string_view N = kSourceNavigator, C = kSourceCommunicator, E = kSourceExplorer,
                         H = kSourceAnyHtml;
  const Detection cases[] = {
      {"communicator",
       {C, H},
       "{prefix}/drive_c/Program Files/Netscape/Users/hanako/bookmark.htm",
       ""},
      {"navigator_3", {N, H}, "{prefix}/drive_c/Program Files/Netscape/Navigator/bookmark.htm", ""},
      {"version_10", {N, H}, "/home/demo/bookmarks.html", ""},
      {"version_leading_blank", {N, H}, "{prefix}/dosdevices/d:/Netscape/bookmark.htm", ""},
      {"version_letter", {N, H}, "", ""},
      {"file_location_only", {N, H}, "{prefix}/drive_c/NS/bookmark.htm", ""},
      {"version_expandable", {N, H}, "{prefix}/drive_c/NS/bookmark.htm", ""},
      {"communicator_no_profile", {C, H}, "\\bookmark.htm", ""},
      {"communicator_no_profile_users_dirroot",
       {C, H},
       "{prefix}/drive_c/NS/Users/bookmark.htm",
       ""},
      {"communicator_profile_without_dirroot", {C, H}, "\\bookmark.htm", ""},
      {"communicator_and_explorer",
       {C, E, H},
       "{prefix}/drive_c/Program Files/Netscape/Users/hanako/bookmark.htm",
       "{prefix}/drive_c/users/demo/Favorites"},
      {"explorer_only", {E, H}, "", "{prefix}/drive_c/users/demo/Favorites"},
      {"explorer_favorites_expandable", {E, H}, "", ""},
      {"favorites_without_explorer", {}, "", ""},
      {"unrelated_keys", {}, "", ""},
      {"mixed_case",
       {C, E, H},
       "{prefix}/drive_c/NS/Users/Hanako/bookmark.htm",
       "{prefix}/drive_c/Favorites"},
      {"win64_wow6432node",
       {C, E, H},
       "{prefix}/drive_c/Program Files (x86)/Netscape/Users/default/bookmark.htm",
       "{prefix}/drive_c/users/demo/Favorites"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    const std::string prefix = Fixture(std::string("discovery/prefixes/") + c.prefix);
    // A misspelt fixture name would act like a missing prefix, and the rows that expect no entries
    // would pass without testing anything.
    ASSERT_TRUE(std::filesystem::is_directory(prefix));
    ScopedEnv env("WINEPREFIX", prefix);
    State state;
    const auto entries = DetectSources(state);
    // The table holds string views, so they are copied into strings to compare with the returned
    // list, order included.
    EXPECT_EQ(entries, std::vector<std::string>(c.entries.begin(), c.entries.end()));
    EXPECT_EQ(state.navigatorBookmarkPath, WithPrefix(c.navigatorPath, prefix));
    EXPECT_EQ(state.favoritesPath, WithPrefix(c.favoritesPath, prefix));
  }
}

TEST(DetectSources, NoPrefixMeansNoBrowser) {
  TempDir dir;
  ScopedEnv env("WINEPREFIX", dir.File("missing"));
  State state;
  EXPECT_TRUE(DetectSources(state).empty());
  EXPECT_EQ(state.navigatorBookmarkPath, "");
  EXPECT_EQ(state.favoritesPath, "");
}

TEST(DetectSources, FindsTheDemoEnvironment) {
  const std::filesystem::path prefix = std::filesystem::path(MARLGATE_EXAMPLES) / "wineprefix";
  // NativePath falls back to drive_c when this link is absent, so the checks below could pass
  // without going through dosdevices.
  ASSERT_TRUE(std::filesystem::is_symlink(prefix / "dosdevices" / "c:"));
  ScopedEnv env("WINEPREFIX", prefix.string());
  State state;
  const std::vector<std::string> expected = {
      std::string(kSourceCommunicator), std::string(kSourceExplorer), std::string(kSourceAnyHtml)};
  EXPECT_EQ(DetectSources(state), expected);
  EXPECT_TRUE(std::filesystem::is_regular_file(state.navigatorBookmarkPath))
      << state.navigatorBookmarkPath;
  EXPECT_TRUE(std::filesystem::is_directory(state.favoritesPath)) << state.favoritesPath;
}

// The whole source list: the described entries, one per browser profile,
// then the export; each entry carries its reader.
TEST(DetectSourceEntries, AppendsBrowserProfilesAndTheExport) {
  // Serves as the home folder by being passed as an argument. XDG_CONFIG_HOME is unset so that
  // profiles of the user running the test are not listed.
  TempDir home;
  ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  const std::filesystem::path profile = home.path() / ".mozilla/firefox/abc.default-release";
  std::filesystem::create_directories(profile);
  WriteBytes(home.path() / ".mozilla/firefox/profiles.ini",
             "[Profile0]\nName=default-release\nIsRelative=1\nPath=abc.default-release\n");
  // An empty file is enough for the profile to be listed.
  WriteBytes(profile / "places.sqlite", "");
  const std::string places = (profile / "places.sqlite").string();
  using K = SourceKind;
  struct Case {
    const char* prefix;  // a registry fixture, or a missing prefix
    bool withProfile;
    std::vector<std::pair<std::string, K>> expected;
  };
  const std::string firefox = "Firefox — default-release";
  const std::string A(kSourceAnyHtml), X(kSourceBookmarksExport);
  // A profile alone is enough to bring in the entry for any HTML file and the export. With neither
  // a browser in the registry nor a profile the list is empty, without even those two.
  const Case cases[] = {
      {"communicator_and_explorer",
       true,
       {{std::string(kSourceCommunicator), K::Navigator},
        {std::string(kSourceExplorer), K::Favorites},
        {A, K::AnyHtmlFile},
        {firefox, K::FirefoxProfile},
        {X, K::BookmarksExport}}},
      {"missing",
       true,
       {{A, K::AnyHtmlFile}, {firefox, K::FirefoxProfile}, {X, K::BookmarksExport}}},
      {"explorer_only",
       false,
       {{std::string(kSourceExplorer), K::Favorites},
        {A, K::AnyHtmlFile},
        {X, K::BookmarksExport}}},
      {"missing", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    ScopedEnv env("WINEPREFIX", Fixture(std::string("discovery/prefixes/") + c.prefix));
    State state;
    // An empty home stands for no profiles at all.
    const auto entries = DetectSourceEntries(state, c.withProfile ? home.path().string() : "");
    std::vector<std::pair<std::string, K>> got;
    for (const SourceEntry& e : entries) {
      got.emplace_back(e.text, e.kind);
      // Every entry that reads without asking carries what it reads.
      const std::string path = e.kind == K::FirefoxProfile ? places
                               : e.kind == K::Navigator    ? state.navigatorBookmarkPath
                               : e.kind == K::Favorites    ? state.favoritesPath
                                                           : "";
      // Kinds other than the three named must have an empty path.
      EXPECT_EQ(e.path, path);
      if (e.kind == K::Navigator || e.kind == K::Favorites) {
        // Without this, an empty path in both the entry and State would pass the comparison above.
        // It holds for the fixtures used here, not for every prefix: version_letter yields
        // Navigator without a path.
        EXPECT_NE(path, "");
      }
    }
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
}  // namespace marlgate
