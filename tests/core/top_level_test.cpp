/*
 * Covers moving the selector's top from the tree's root to a folder inside it, and the
 * slash-separated paths that name such a folder. The fixture builds one tree and finishes the
 * read; the cases then enter entries, leave them, choose folders by node or look them up by path.
 * Each successful move changes state.topLevel and makes the selector entries anew, while the tree
 * itself stays untouched.
 */
#include "core/top_level.h"

#include <gtest/gtest.h>

#include "core/constants.h"
#include "core/selector.h"
#include "support/test_support.h"

namespace marlgate {
namespace {

TEST(FolderPath, NamesBetweenSlashesWithAnEscapedSlashInAName) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* path;
    Names names;
  };
  const Case cases[] = {
      {"", {}},
      {"Bookmarks bar", {"Bookmarks bar"}},
      {"Bookmarks bar/Work", {"Bookmarks bar", "Work"}},
      {"A\\/B/C", {"A/B", "C"}},
      {"A\\B", {"A\\B"}},  // a backslash before anything else is a backslash
      {"A/", {"A", ""}},
      {"日本語のフォルダ/x", {"日本語のフォルダ", "x"}},
  };
  // Split and join must undo each other exactly. In "A\/B/C" the escaped slash becomes part of the
  // first name and the next one separates, giving "A/B" and "C"; joining puts the backslash back.
  // The empty path is no names at all, whereas "A/" keeps an empty second name.
  for (const Case& c : cases) {
    EXPECT_EQ(SplitFolderPath(c.path), c.names) << c.path;
    EXPECT_EQ(JoinFolderPath(c.names), c.path) << c.path;
  }
}

class TopLevelTest : public testing::Test {
 protected:
  void SetUp() override {
    recorder.Attach(state);
    ResetTree(state);
    // \ -- top link, Bar { bar link, Work { w1, Old { o1 } }, Empty {}, Work { w2 } }, Misc { m }
    Add("_top", "http://top/", "Top link");
    Add("_top", "_Bar", "Bookmarks bar");
    Add("_Bar", "http://bar/", "Bar link");
    Add("_Bar", "_Work", "Work");
    Add("_Work", "http://w1/", "W1");
    Add("_Work", "_Old", "Old");
    Add("_Old", "http://o1/", "O1");
    Add("_Bar", "_Empty", "Empty");
    // Same name as its sibling but a key of its own, because the key is what identifies a node.
    Add("_Bar", "_Work (1)", "Work");
    Add("_Work (1)", "http://w2/", "W2");
    // Names are stored HTML-escaped in the tree; the path lookup below has to bridge that.
    Add("_Bar", "_Tom", "Tom &amp; Jerry");
    Add("_Tom", "http://tj/", "TJ");
    Add("_top", "_Misc", "Misc");
    Add("_Misc", "http://m/", "M");
    FinishReading(state);
  }
  void Add(std::string_view parent, std::string_view key, std::string_view text) {
    ASSERT_TRUE(state.tree.Add(parent, key, text));
  }
  // The key must be in the tree: the optional is dereferenced unchecked.
  NodeId Node(std::string_view key) const { return *state.tree.Item(key); }
  State state;
  test::Recorder recorder;
};

TEST_F(TopLevelTest, AReadStartsAtTheRealTop) {
  EXPECT_EQ(TopLevelNode(state), RootNode(state));
  EXPECT_TRUE(TopLevelNames(state).empty());
  EXPECT_EQ(test::DumpSelector(state), "[x] \\\n[x] Bookmarks bar\n[x] Misc\n");
  // At the real top there is no folder to leave, so the call reports false.
  EXPECT_FALSE(LeaveTopLevel(state));
}

TEST_F(TopLevelTest, EnteringAnEntryListsItsFoldersAllTickedAndLeavingGoesBackUp) {
  // Unticks Misc, so that the dump after coming back shows that ticks are not remembered.
  lstTopLevel_ItemCheck(state, 2, false);
  const int changes = recorder.selectorChanges;
  EXPECT_FALSE(EnterSelectorEntry(state, 0));  // the top-level links are no folder
  ASSERT_TRUE(EnterSelectorEntry(state, 1));
  // One notice for the successful entry and none for the refused entry 0.
  EXPECT_EQ(recorder.selectorChanges, changes + 1);
  EXPECT_EQ(TopLevelNode(state), Node("_Bar"));
  // The empty folder has no entry; two folders of one name have one each.
  EXPECT_EQ(test::DumpSelector(state), "[x] \\\n[x] Work\n[x] Work\n[x] Tom &amp; Jerry\n");
  EXPECT_EQ(TopLevelNames(state), std::vector<std::string>{"Bookmarks bar"});

  // Entry 1 is _Work and entry 2 _Work (1): the empty folder between them takes no number.
  EXPECT_EQ(SelectorEntryFolder(state, 2), Node("_Work (1)"));
  // Indexes refer to the list now shown, so entry 1 is Work and no longer the bookmarks bar.
  ASSERT_TRUE(EnterSelectorEntry(state, 1));
  EXPECT_EQ(test::DumpSelector(state), "[x] \\\n[x] Old\n");
  EXPECT_EQ(TopLevelNames(state), (std::vector<std::string>{"Bookmarks bar", "Work"}));

  ASSERT_TRUE(LeaveTopLevel(state));
  EXPECT_EQ(TopLevelNode(state), Node("_Bar"));
  ASSERT_TRUE(LeaveTopLevel(state));
  EXPECT_FALSE(state.topLevel);
  // Back at the top the entries are made anew, all ticked.
  EXPECT_EQ(test::DumpSelector(state), "[x] \\\n[x] Bookmarks bar\n[x] Misc\n");
  // Nothing was added to the tree, nothing taken from it.
  EXPECT_EQ(state.tree.Count(), 15u);
}

TEST_F(TopLevelTest, AnyFolderCanBeChosenButNoLinkAndTheChoiceEndsWithTheNextRead) {
  EXPECT_FALSE(ChooseTopLevel(state, Node("http://bar/")));
  // An id that belongs to no node is refused like a link, without disturbing the current choice.
  EXPECT_FALSE(ChooseTopLevel(state, NodeId{999}));
  EXPECT_FALSE(state.topLevel);
  ASSERT_TRUE(ChooseTopLevel(state, Node("_Empty")));
  EXPECT_EQ(test::DumpSelector(state), "[x] \\\n");
  // Choosing the root clears topLevel instead of storing the root in it, so "no choice" has a
  // single form.
  ASSERT_TRUE(ChooseTopLevel(state, RootNode(state)));
  EXPECT_FALSE(state.topLevel);

  ASSERT_TRUE(ChooseTopLevel(state, Node("_Old")));
  // A node id means nothing in the next tree, so a reset has to drop the choice.
  ResetTree(state);
  EXPECT_FALSE(state.topLevel);
  EXPECT_EQ(TopLevelNode(state), RootNode(state));
}

TEST_F(TopLevelTest, APathFindsTheFirstOfSameNamedSiblingsAndNamesAsTheBrowserShowsThem) {
  struct Case {
    const char* path;
    // Without a key the lookup is expected to fail. Then namesFound tells how many leading names
    // matched, and there lists the folders at the point where it stopped: unescaped, without
    // links, and with the two Work folders given once.
    std::optional<std::string_view> key;
    std::size_t namesFound;
    std::vector<std::string> there;
  };
  const Case cases[] = {
      {"", "_top", 0, {}},
      {"Bookmarks bar", "_Bar", 1, {}},
      {"Bookmarks bar/Work", "_Work", 2, {}},
      {"Bookmarks bar/Work/Old", "_Old", 3, {}},
      {"Bookmarks bar/Tom & Jerry", "_Tom", 2, {}},
      {"Bookmarks bar/Tom &amp; Jerry", "_Tom", 2, {}},
      {"Bookmarks bar/Empty", "_Empty", 2, {}},
      {"bookmarks bar", std::nullopt, 0, {"Bookmarks bar", "Misc"}},
      {"Bookmarks bar/Bar link", std::nullopt, 1, {"Work", "Empty", "Tom & Jerry"}},
      {"Misc/x", std::nullopt, 1, {}},
  };
  for (const Case& c : cases) {
    const FolderLookup found = FindFolderByPath(state, SplitFolderPath(c.path));
    EXPECT_EQ(found.folder, c.key ? state.tree.Item(*c.key) : std::nullopt) << c.path;
    EXPECT_EQ(found.namesFound, c.namesFound) << c.path;
    EXPECT_EQ(found.there, c.there) << c.path;
  }
}

TEST_F(TopLevelTest, TicksUnderAChosenFolderFollowItsFolders) {
  ASSERT_TRUE(ChooseTopLevel(state, Node("_Bar")));
  // Entry 1 is the first Work alone. _Work (1) and _Tom follow entries 2 and 3, and _Empty, having
  // no entry, counts as ticked.
  lstTopLevel_ItemCheck(state, 1, false);
  const TopLevelFolderTicks ticks(state);
  EXPECT_FALSE(ticks.Ticked(Node("_Work")));
  EXPECT_TRUE(ticks.Ticked(Node("_Work (1)")));
  EXPECT_TRUE(ticks.Ticked(Node("_Tom")));
  EXPECT_TRUE(ticks.Ticked(Node("_Empty")));
}

}  // namespace
}  // namespace marlgate
