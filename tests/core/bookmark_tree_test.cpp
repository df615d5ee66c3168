#include "core/bookmark_tree.h"

#include <gtest/gtest.h>

#include <set>

#include "core/constants.h"
#include "core/state.h"
#include "support/test_support.h"

namespace marlgate {
namespace {

TEST(ResetTree, LeavesExactlyTheRootAndEmptiesCommentsAndSelector) {
  State state;
  test::Recorder recorder;
  recorder.Attach(state);
  state.tree.Add(std::nullopt, "_top", "\\");
  state.tree.Add("_top", "http://a/", "A");
  state.comments.AddIfAbsent("http://a/", "note");
  state.selector.push_back({"\\", true});

  ResetTree(state);

  ASSERT_EQ(state.tree.Count(), 1u);
  const auto root = state.tree.Item("_top");
  ASSERT_TRUE(root);
  EXPECT_EQ(state.tree.Text(*root), "\\");
  EXPECT_EQ(state.tree.Children(*root), 0u);
  EXPECT_FALSE(state.tree.Parent(*root));
  EXPECT_FALSE(state.tree.Item("http://a/"));
  EXPECT_EQ(state.comments.Size(), 0u);
  EXPECT_TRUE(state.selector.empty());
  EXPECT_TRUE(state.busy);
  EXPECT_EQ(recorder.busyChanges, std::vector<bool>{true});
}

TEST(BookmarkTree, RefusesDuplicateKeysAnywhereUnknownParentsAndEmptyKeys) {
  BookmarkTree tree;
  ASSERT_TRUE(tree.Add(std::nullopt, "_top", "\\"));
  ASSERT_TRUE(tree.Add("_top", "_Tools", "Tools"));
  const auto first = tree.Add("_top", "http://a/", "first title");
  ASSERT_TRUE(first);

  EXPECT_FALSE(tree.Add("_Tools", "http://a/", "second title"));
  EXPECT_FALSE(tree.Add("_top", "http://a/", "third title"));
  EXPECT_FALSE(tree.Add("_nowhere", "http://b/", "B"));
  EXPECT_FALSE(tree.Add("_top", "", "empty"));
  EXPECT_TRUE(tree.Add("_top", "HTTP://A/", "other case, other link"));

  EXPECT_EQ(tree.Count(), 4u);
  EXPECT_EQ(tree.Text(*first), "first title");
  EXPECT_EQ(*tree.Parent(*first), *tree.Item("_top"));
  EXPECT_EQ(tree.Children(*tree.Item("_Tools")), 0u);
  EXPECT_FALSE(tree.Item("http://b/"));
  EXPECT_FALSE(tree.Item(""));
}

// A reader keeps a pair before the line it came from is gone; the kept
// pair outlives the source and is added under the same rules as any other.
TEST(BookmarkTree, AddsKeptPairsUnderTheSameRules) {
  BookmarkTree tree;
  const auto root = *tree.Add(std::nullopt, "_top", "\\");
  std::string line = "http://a/ first";
  const auto kept =
      tree.Keep(std::string_view(line).substr(0, 9), std::string_view(line).substr(10));
  const auto again = tree.Keep("http://a/", "again");
  const auto empty = tree.Keep("", "no address");
  line.assign(line.size(), '#');

  const auto first = tree.AddChild(root, kept);
  ASSERT_TRUE(first);
  EXPECT_EQ(tree.KeyView(*first), "http://a/");
  EXPECT_EQ(tree.TextView(*first), "first");
  EXPECT_EQ(tree.Item("http://a/"), first);
  EXPECT_FALSE(tree.AddChild(root, again));
  EXPECT_FALSE(tree.AddChild(root, empty));
  EXPECT_FALSE(tree.AddChild(99, tree.Keep("http://b/", "unknown parent")));
  EXPECT_EQ(tree.Count(), 2u);
}

// A reader's estimate can be wildly off (a file of short lines first and a
// huge line after): a hint of a billion nodes must not claim memory for them.
TEST(BookmarkTree, AHugeReserveHintClaimsNoMemoryForIt) {
  BookmarkTree tree;
  tree.Reserve(std::size_t{1} << 30);
  const auto root = tree.Add(std::nullopt, "_top", "\\");
  ASSERT_TRUE(root);
  EXPECT_TRUE(tree.AddChild(*root, "http://a/", "a"));
  EXPECT_EQ(tree.Count(), 2u);
}

TEST(BookmarkTree, KeepsChildrenInAddOrderWithoutALimit) {
  BookmarkTree tree;
  const auto root = *tree.Add(std::nullopt, "_top", "\\");
  constexpr std::size_t kLinks = 100000;  // far past a 16-bit count
  for (std::size_t i = 0; i < kLinks; ++i)
    ASSERT_TRUE(tree.Add("_top", "http://example.com/" + std::to_string(i), "t"));
  EXPECT_EQ(tree.Children(root), kLinks);
  std::size_t visited = 0;
  for (auto child = tree.Child(root); child; child = tree.Next(*child), ++visited)
    ASSERT_EQ(tree.Key(*child), "http://example.com/" + std::to_string(visited));
  EXPECT_EQ(visited, kLinks);
  EXPECT_EQ(tree.Key(*tree.LastChild(root)), "http://example.com/99999");
  EXPECT_TRUE(tree.Item("http://example.com/77777"));
}

TEST(MakeFolderKey, NumbersRepeatedNamesOnTheWholeName) {
  State state;
  ResetTree(state);
  auto addFolder = [&](std::string_view name) {
    const std::string key = MakeFolderKey(state, name);
    EXPECT_TRUE(state.tree.Add("_top", key, name));
    return key;
  };
  EXPECT_EQ(addFolder("Misc"), "_Misc");
  EXPECT_EQ(addFolder("Misc"), "_Misc (1)");
  EXPECT_EQ(addFolder("Misc"), "_Misc (2)");
  EXPECT_EQ(addFolder("Misc (1)"), "_Misc (1) (1)");
  EXPECT_EQ(addFolder(""), "_");
  EXPECT_EQ(addFolder(""), "_ (1)");
  EXPECT_EQ(state.tree.Text(*state.tree.Item("_Misc (2)")), "Misc");
}

TEST(MakeFolderKey, FindsTheFirstFreeNumberWhenNumbersWereTakenOutOfOrder) {
  State state;
  ResetTree(state);
  state.tree.Add("_top", "_News", "News");
  state.tree.Add("_top", "_News (2)", "News (2) typed by hand");
  EXPECT_EQ(MakeFolderKey(state, "News"), "_News (1)");
  state.tree.Add("_top", "_News (1)", "News");
  EXPECT_EQ(MakeFolderKey(state, "News"), "_News (3)");
}

TEST(MakeFolderKey, ThousandsOfOneNameGetDistinctKeysUpToTheLastNumber) {
  State state;
  ResetTree(state);
  std::set<std::string> keys;
  for (int i = 0; i <= 9999; ++i) {
    const std::string key = MakeFolderKey(state, "Misc");
    ASSERT_TRUE(state.tree.Add("_top", key, "Misc")) << key;
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 10000u);
  EXPECT_TRUE(keys.count("_Misc (9999)"));
  // Every numbered key is taken: the next one is given untested and refused.
  EXPECT_EQ(MakeFolderKey(state, "Misc"), "_Misc (10000)");
  ASSERT_TRUE(state.tree.Add("_top", "_Misc (10000)", "Misc"));
  EXPECT_EQ(MakeFolderKey(state, "Misc"), "_Misc (10000)");
  EXPECT_FALSE(state.tree.Add("_top", "_Misc (10000)", "Misc"));
}

TEST(CommentsTable, ComparesUrlsWithoutCaseAndKeepsTheFirstComment) {
  CommentsTable table;
  EXPECT_TRUE(table.AddIfAbsent("http://Example.com/A", "first"));
  EXPECT_FALSE(table.AddIfAbsent("HTTP://example.com/a", "second"));
  EXPECT_TRUE(table.AddIfAbsent("http://example.com/b", ""));
  EXPECT_EQ(table.Find("http://EXAMPLE.com/a"), "first");
  EXPECT_EQ(table.Find("http://example.com/b"), "");
  EXPECT_FALSE(table.Find("http://example.com/c"));
  table.Clear();
  EXPECT_FALSE(table.Find("http://example.com/a"));
}

}  // namespace
}  // namespace marlgate
