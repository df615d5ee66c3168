// --top, run as a process: the same output as the window's choice of the
// folder, and a directory of the chosen folder's pages that keeps its notes.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "cli/cli_test_support.h"
#include "convert/convert_tree.h"
#include "convert/definitions.h"
#include "core/selector.h"
#include "core/top_level.h"
#include "sources/chromium.h"
#include "sources/firefox.h"

namespace marlgate::test {
namespace {

const std::string& ChromiumBookmarks() {
  static const std::string path = Fixture("browsers/chromium/config/chromium/Default/Bookmarks");
  return path;
}

// What the window's clipboard target gives once the folder of the path is
// the top level and the entries of `unticked` are unticked.
std::string Clipboard(const std::string& option, const std::string& path, const std::string& top,
                      const std::vector<std::size_t>& unticked = {}) {
  State state;
  Recorder recorder;
  recorder.Attach(state);
  SeedDefinitions(state);
  if (option == "--chromium")
    ReadChromiumBookmarks(state, path);
  else
    ReadFirefoxPlaces(state, path);
  EXPECT_TRUE(ChooseTopLevel(state, FindFolderByPath(state, SplitFolderPath(top)).folder));
  for (std::size_t entry : unticked) lstTopLevel_ItemCheck(state, entry, false);
  ConvertToClipboard(state);
  EXPECT_TRUE(recorder.errors.empty());
  return recorder.clipboard;
}

TEST(CliTop, GivesWhatTheWindowGivesForTheChosenFolder) {
  struct Case {
    const char* option;
    std::string path;
    const char* top;
    std::vector<std::string> more;
    std::vector<std::size_t> unticked;  // the window's entries for `more`
  };
  const Case cases[] = {
      {"--chromium", ChromiumBookmarks(), "Bookmarks bar", {}, {}},
      {"--chromium", ChromiumBookmarks(), "Bookmarks bar/News & Weather", {}, {}},
      {"--chromium", ChromiumBookmarks(), "Bookmarks bar/News & Weather/日本語のフォルダ", {}, {}},
      // --only names the entries of the chosen folder.
      {"--chromium", ChromiumBookmarks(), "Bookmarks bar", {"--only", "Misc"}, {0, 1}},
      {"--firefox", Fixture("browsers/firefox/quit/places.sqlite"), "Bookmarks Toolbar", {}, {}},
  };
  const CliSandbox sandbox;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.top);
    std::vector<std::string> args{c.option, c.path, "--top", c.top};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const CliRun run = sandbox.Run(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, Clipboard(c.option, c.path, c.top, c.unticked));
  }
}

TEST(CliTop, MakesTheFolderAndWritesThePagesOfTheChosenFolderThatKeepTheirNotes) {
  const CliSandbox sandbox;
  const std::filesystem::path site = sandbox.path() / "site";
  const std::vector<std::string> args{"--chromium",    ChromiumBookmarks(), "--top",
                                      "Bookmarks bar", "--to-directory",    site.string(),
                                      "--make-folder"};
  const CliRun first = sandbox.Run(args);
  ASSERT_EQ(first.status, 0) << first.err;
  std::set<std::string> pages;
  for (const auto& entry : std::filesystem::directory_iterator(site))
    pages.insert(entry.path().filename().string());
  EXPECT_EQ(pages, (std::set<std::string>{"index.html", "Misc.html", "Misc (1).html",
                                          "News &amp; Weather.html"}));

  const std::filesystem::path misc = site / "Misc (1).html";
  std::string page = ReadBytes(misc);
  const std::size_t link = page.find("https://example.org/misc");
  ASSERT_NE(link, std::string::npos);
  const std::size_t slot = page.find("Comment Area", link);
  WriteBytes(misc, page.replace(slot, 12, "typed at the second Misc"));

  // The folder is there now; --make-folder leaves it as it is.
  const CliRun second = sandbox.Run(args);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_NE(ReadBytes(misc).find("<!--FROM-->typed at the second Misc<!--END-->"),
            std::string::npos);
}

}  // namespace
}  // namespace marlgate::test
