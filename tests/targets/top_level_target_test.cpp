// A folder of a real browser profile made the top level: the selector, the
// walk and the directory target take it as the tree, and a comment typed
// into one of its pages comes back on the next run.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "convert/convert_tree.h"
#include "core/top_level.h"
#include "sources/chromium.h"
#include "target_test_support.h"
#include "targets/directory.h"

namespace marlgate {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;

class TopLevelTargetTest : public testing::Test {
 protected:
  void SetUp() override {
    recorder.Attach(state);
    SeedDefinitions(state);
    ReadChromiumBookmarks(state,
                          test::Fixture("browsers/chromium/config/chromium/Default/Bookmarks"));
    ASSERT_TRUE(recorder.errors.empty());
  }
  void ChooseBookmarksBar() {
    const FolderLookup bar = FindFolderByPath(state, SplitFolderPath("Bookmarks bar"));
    ASSERT_TRUE(bar.folder);
    ASSERT_TRUE(ChooseTopLevel(state, bar.folder));
  }
  std::set<std::string> Pages() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(site.path()))
      names.insert(entry.path().filename().string());
    return names;
  }
  State state;
  test::Recorder recorder;
  test::TempDir site;
};

TEST_F(TopLevelTargetTest, TheChosenFoldersFoldersAreTheEntriesAndItsLinksTheTopLevelLinks) {
  ChooseBookmarksBar();
  EXPECT_EQ(test::DumpSelector(state), "[x] \\\n[x] News &amp; Weather\n[x] Misc\n[x] Misc\n");

  // Entry 0 and the second "Misc" unticked: the bar's own links and that
  // folder are left out, the first "Misc" is not.
  state.definitions[0].templates = {"[$level$]", "[/$level$]", "<$level$>", "</$level$>",
                                    "($title$)"};
  lstTopLevel_ItemCheck(state, 0, false);
  lstTopLevel_ItemCheck(state, 3, false);
  lstTopLevel_ItemCheck(state, 1, false);
  ConvertTree(state);
  // Before and After name the chosen folder's children's parent: "\".
  EXPECT_EQ(state.output, "[\\]<Misc>(Example &amp; &lt;Co&gt;)</Misc>[/\\]");
  EXPECT_EQ(state.depth, 1);
}

TEST_F(TopLevelTargetTest, TheDirectoryTargetWritesThePagesOfTheChosenFolderAndKeepsANote) {
  ChooseBookmarksBar();
  ConvertToDirectory(state, site.path().string());
  ASSERT_TRUE(recorder.errors.empty()) << recorder.errors.front();
  EXPECT_EQ(Pages(), (std::set<std::string>{"index.html", "Misc.html", "Misc (1).html",
                                            "News &amp; Weather.html"}));
  const std::string index = site.File("index.html");
  EXPECT_NE(ReadBytes(index).find("https://www.debian.org/"), std::string::npos);
  EXPECT_EQ(ReadBytes(index).find("https://fr.wikipedia.org/"), std::string::npos);
  EXPECT_EQ(ReadBytes(index).find("http://www.bbc.co.uk/news"), std::string::npos);
  EXPECT_NE(ReadBytes(site.File("News &amp; Weather.html")).find("http://www.bbc.co.uk/news"),
            std::string::npos);
  test::TypeCommentInFile(site.File("Misc.html"), "http://example.com/a?x=1&y=2", "kept by hand");

  // The next read starts at the real top; the same choice again finds the
  // note on its page.
  ReadChromiumBookmarks(state,
                        test::Fixture("browsers/chromium/config/chromium/Default/Bookmarks"));
  EXPECT_FALSE(state.topLevel);
  ChooseBookmarksBar();
  ConvertToDirectory(state, site.path().string());
  EXPECT_NE(ReadBytes(site.File("Misc.html")).find("<!--FROM-->kept by hand<!--END-->"),
            std::string::npos);
  EXPECT_EQ(state.status, kStatusDirectoryComplete);
}

}  // namespace
}  // namespace marlgate
