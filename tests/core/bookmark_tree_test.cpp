/*
 * Exercises the bookmark tree through its public calls: nodes go in by parent key, by parent id or
 * as pairs kept beforehand, and are read back by key, by id and by walking the child and sibling
 * links. Ids follow the order of adding, with the root at 0, and many checks compute the id they
 * expect from that. Later tests clear and move trees and compare what remains, and the last ones
 * cover the folder keys taken from a tree and the comments stored by address.
 */
#include "core/bookmark_tree.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <set>

#include "core/constants.h"
#include "core/state.h"
#include "support/test_support.h"

namespace marlgate {
namespace {

// The tree, the comments and the selector get something first, so the checks show that ResetTree
// removes old content and then adds a fresh root.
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
  // ResetTree leaves the state busy, and the recorder saw exactly one change, to true. Code that
  // waits for the flag to fall has to clear it after the reset.
  EXPECT_TRUE(state.busy);
  EXPECT_EQ(recorder.busyChanges, std::vector<bool>{true});
}

TEST(BookmarkTree, RefusesDuplicateKeysAnywhereUnknownParentsAndEmptyKeys) {
  BookmarkTree tree;
  ASSERT_TRUE(tree.Add(std::nullopt, "_top", "\\"));
  ASSERT_TRUE(tree.Add("_top", "_Tools", "Tools"));
  const auto first = tree.Add("_top", "http://a/", "first title");
  ASSERT_TRUE(first);

  // Keys are unique over the whole tree, not per parent: the link sits under _top and is refused
  // under _Tools as well.
  EXPECT_FALSE(tree.Add("_Tools", "http://a/", "second title"));
  EXPECT_FALSE(tree.Add("_top", "http://a/", "third title"));
  EXPECT_FALSE(tree.Add("_nowhere", "http://b/", "B"));
  EXPECT_FALSE(tree.Add("_top", "", "empty"));
  // Keys compare with case, unlike the addresses in the comments table, so this spelling is a
  // second link.
  EXPECT_TRUE(tree.Add("_top", "HTTP://A/", "other case, other link"));

  // The root, _Tools and two links make 4. The refused adds leave neither a node nor an index
  // entry, and the first title stands.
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
  // The address takes the first 9 characters and the title starts at offset 10, after the blank.
  std::string line = "http://a/ first";
  const auto kept =
      tree.Keep(std::string_view(line).substr(0, 9), std::string_view(line).substr(10));
  // Keep accepts a pair without judging it. The duplicate and the empty key are refused later, by
  // AddChild.
  const auto again = tree.Keep("http://a/", "again");
  const auto empty = tree.Keep("", "no address");
  // Overwrites the line in place, so a kept pair that still pointed into it would now read as '#'
  // characters.
  line.assign(line.size(), '#');

  const auto first = tree.AddChild(root, kept);
  ASSERT_TRUE(first);
  EXPECT_EQ(tree.KeyView(*first), "http://a/");
  EXPECT_EQ(tree.TextView(*first), "first");
  EXPECT_EQ(tree.Item("http://a/"), first);
  EXPECT_FALSE(tree.AddChild(root, again));
  EXPECT_FALSE(tree.AddChild(root, empty));
  // The tree holds ids 0 and 1 here, so 99 names no parent. The answer is an empty result, not an
  // exception.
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
  // Follows the sibling links from the first child and expects the number in each key to equal the
  // count of nodes passed so far, which proves the order as well as the links.
  for (auto child = tree.Child(root); child; child = tree.Next(*child), ++visited)
    ASSERT_EQ(tree.Key(*child), "http://example.com/" + std::to_string(visited));
  // A chain that broke early would pass the loop above, so the number of nodes visited is checked
  // too.
  EXPECT_EQ(visited, kLinks);
  EXPECT_EQ(tree.Key(*tree.LastChild(root)), "http://example.com/99999");
  EXPECT_TRUE(tree.Item("http://example.com/77777"));
}

// The keys and texts of every node in id order, with what hangs off each.
struct NodeView {
  // Owned copies, so a view taken before Clear can still be compared after the tree has dropped
  // its storage.
  std::string key, text, tags;
  NodeDates dates;
  // Neighbours are held as ids, which makes views from two fills of a tree comparable: the same
  // order of adding gives the same ids.
  std::optional<NodeId> parent, firstChild, lastChild, next;
  std::size_t children;
  bool operator==(const NodeView& other) const {
    return key == other.key && text == other.text && tags == other.tags &&
           dates.added == other.dates.added && dates.changed == other.dates.changed &&
           parent == other.parent && firstChild == other.firstChild &&
           lastChild == other.lastChild && next == other.next && children == other.children;
  }
};

// The values must stand in the order of NodeView's fields, because the struct is filled by
// position.
NodeView ViewOf(const BookmarkTree& tree, NodeId id) {
  return {std::string(tree.Key(id)),
          std::string(tree.Text(id)),
          std::string(tree.Tags(id)),
          tree.Dates(id),
          tree.Parent(id),
          tree.Child(id),
          tree.LastChild(id),
          tree.Next(id),
          tree.Children(id)};
}

// Folders keep their children beside the node: a node that was a link when
// it was added, or one that has tags, takes children like any folder.
TEST(BookmarkTree, ALinkGivenChildrenKeepsThemBesideItsTagsAndDates) {
  BookmarkTree tree;
  const auto root = *tree.Add(std::nullopt, "_top", "\\");
  const auto link = *tree.AddChild(root, "http://a/", "A");
  tree.SetTags(link, "news, daily");
  tree.SetDates(link, {1400000000, 1400000100});
  // Added before the link gets children, so the ids are link 1, after 2, first 3, second 4 and
  // grandchild 5. The link's children do not follow it directly, and a sibling cannot be found by
  // adding one to an id.
  const auto after = *tree.AddChild(root, "http://b/", "B");
  EXPECT_EQ(tree.Children(link), 0u);
  EXPECT_FALSE(tree.Child(link));
  EXPECT_FALSE(tree.LastChild(link));

  // The first child names its parent by key and the second by id; both must end up in the same
  // list of children.
  const auto first = *tree.Add("http://a/", "http://a/1", "under a link");
  const auto second = *tree.AddChild(link, "http://a/2", "and another");
  const auto grandchild = *tree.Add("http://a/2", "http://a/2/x", "deeper");

  EXPECT_EQ(tree.Children(link), 2u);
  EXPECT_EQ(tree.Child(link), first);
  EXPECT_EQ(tree.LastChild(link), second);
  EXPECT_EQ(tree.Next(first), second);
  EXPECT_FALSE(tree.Next(second));
  EXPECT_EQ(tree.Parent(second), link);
  EXPECT_EQ(tree.Child(second), grandchild);
  EXPECT_EQ(tree.Children(second), 1u);
  EXPECT_EQ(tree.Tags(link), "news, daily");
  EXPECT_EQ(tree.Dates(link).added, 1400000000);
  EXPECT_EQ(tree.Dates(link).changed, 1400000100);
  // The link's own place among its siblings is unchanged.
  EXPECT_EQ(tree.Children(root), 2u);
  EXPECT_EQ(tree.Next(link), after);
  EXPECT_EQ(tree.LastChild(root), after);
  EXPECT_TRUE(tree.Tags(first).empty());
  EXPECT_TRUE(tree.Tags(after).empty());
}

// Tags and dates set on nodes here and there, in any order, some set twice
// or cleared: each node keeps its own.
TEST(BookmarkTree, TagsAndDatesOnManyNodesStayWithTheirNodes) {
  BookmarkTree tree;
  const auto root = *tree.Add(std::nullopt, "_top", "\\");
  constexpr std::size_t kNodes = 20000;
  // Node i gets id 1 + i. Multiples of 100 go under the root and the rest under the multiple
  // before them: i = 250 gets parent 1 + 200 = 201, the node of i = 200.
  for (std::size_t i = 0; i < kNodes; ++i)
    ASSERT_TRUE(
        tree.AddChild(i % 100 == 0 ? root : 1 + i / 100 * 100, "k" + std::to_string(i), "t"));
  const auto tagsOf = [](std::size_t i) {
    return i % 3 == 0 ? "tag " + std::to_string(i) : std::string();
  };
  // The test sits before the decrement because n is unsigned: the body sees 19999 down to 0 and
  // the loop ends without wrapping.
  for (std::size_t n = kNodes; n-- > 0;) {  // last node first
    const NodeId id = 1 + n;
    // A second SetTags replaces the first: n = 15 ends with "tag 15", while n = 10, which is no
    // multiple of 3, ends with its tags cleared.
    if (n % 5 == 0) tree.SetTags(id, "to be replaced");
    tree.SetTags(id, tagsOf(n));
    if (n % 2 == 0)
      tree.SetDates(id, {static_cast<std::int64_t>(1000 + n), static_cast<std::int64_t>(2000 + n)});
  }
  for (std::size_t n = 0; n < kNodes; ++n) {
    const NodeId id = 1 + n;
    ASSERT_EQ(tree.Tags(id), tagsOf(n)) << n;
    // Odd nodes never got dates and must read 0, which stands for unknown, even though both their
    // neighbours have some.
    ASSERT_EQ(tree.Dates(id).added, n % 2 == 0 ? 1000 + n : 0u) << n;
    ASSERT_EQ(tree.Dates(id).changed, n % 2 == 0 ? 2000 + n : 0u) << n;
    ASSERT_EQ(tree.Key(id), "k" + std::to_string(n));
  }
  EXPECT_EQ(tree.Children(root), kNodes / 100);
  // Node 1 is i = 0 and holds i = 1 to 99; i = 100 starts the next folder under the root.
  EXPECT_EQ(tree.Children(1), 99u);
  EXPECT_TRUE(tree.Tags(root).empty());
  // Dates a node cannot keep are unknown, as they were.
  tree.SetDates(1, {-5, INT64_C(0x100000000)});
  // A negative date and one just past 32 bits both become 0. They also replace the 1000 and 2000
  // this node had, so a refused value does not leave the old one in place.
  EXPECT_EQ(tree.Dates(1).added, 0);
  EXPECT_EQ(tree.Dates(1).changed, 0);
}

// Keys and texts of every size a reader gives, around the edges of the
// tree's storage blocks (64 KiB first, then up to 4 MiB, larger ones alone).
TEST(BookmarkTree, KeysAndTextsOfEverySizeComeBackWhole) {
  // Pairs of key size and text size in bytes. The sizes lie just below, at and just above the
  // block limits, and the small pair at the end follows the largest ones.
  const std::vector<std::pair<std::size_t, std::size_t>> sizes = {
      {1, 0},
      {1, 1},
      {64 * 1024 - 1, 0},
      {64 * 1024, 1},
      {100, 64 * 1024},
      {4 * 1024 * 1024 - 1, 1},
      {4 * 1024 * 1024, 0},
      {1, 4 * 1024 * 1024},
      {4 * 1024 * 1024 + 1, 4 * 1024 * 1024 + 1},
      {9 * 1024 * 1024, 3},
      {2, 2},
  };
  BookmarkTree tree;
  const auto root = *tree.Add(std::nullopt, "_top", "\\");
  std::vector<std::pair<std::string, std::string>> added;
  for (const auto& [keySize, textSize] : sizes) {
    // Each pair gets its own letter, small in the key and capital in the text: the fourth has 'd'
    // and 'D'. Bytes from a neighbouring entry would show at once.
    const char mark = static_cast<char>('a' + added.size());
    std::string key(keySize, mark), text(textSize, static_cast<char>(mark - 'a' + 'A'));
    // A different last byte reveals a key that came back cut short or shifted.
    if (keySize > 1) key.back() = '#';
    const bool kept = added.size() % 2 == 0;  // half through the readers' fast path
    const auto id = kept ? tree.AddChild(root, tree.Keep(key, text)) : tree.Add("_top", key, text);
    ASSERT_TRUE(id) << keySize << " " << textSize;
    added.emplace_back(std::move(key), std::move(text));
  }
  // Reads back after the last add, so an entry damaged by a later block is found too.
  for (std::size_t i = 0; i < added.size(); ++i) {
    SCOPED_TRACE(i);
    const auto id = tree.Item(added[i].first);
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, 1 + i);
    EXPECT_EQ(tree.Key(*id), added[i].first);
    EXPECT_EQ(tree.Text(*id), added[i].second);
  }
  // The duplicate test must also work for a key of 4 MiB less one byte.
  EXPECT_FALSE(tree.Add("_top", added[5].first, "the same key again"));
}

TEST(BookmarkTree, AClearedTreeIsReusedAsANewOne) {
  BookmarkTree tree;
  // Gives the root id 0 and the links ids 1 to 5000, whatever the text, so two fills differ in the
  // texts alone.
  const auto fill = [&tree](std::string_view text) {
    const auto root = *tree.Add(std::nullopt, "_top", "\\");
    for (int i = 0; i < 5000; ++i)
      tree.AddChild(root, tree.Keep("http://example.com/" + std::to_string(i), text));
    return root;
  };
  const auto root = fill("first");
  const auto folder = *tree.Add("_top", tree.FreeFolderKey("News"), "News");
  // Takes the same name a second time, so the numbering of "News" has moved on before Clear has to
  // reset it.
  tree.Add("_top", tree.FreeFolderKey("News"), "News");
  tree.SetTags(folder, "old");
  tree.SetDates(folder, {100, 200});
  tree.Add(tree.Key(folder), "http://inside/", "in the folder");
  // Copies the nodes before Clear as the reference for the second fill.
  const std::vector<NodeView> first = [&] {
    std::vector<NodeView> nodes;
    for (NodeId id = 0; id < tree.Count(); ++id) nodes.push_back(ViewOf(tree, id));
    return nodes;
  }();

  tree.Clear();
  EXPECT_EQ(tree.Count(), 0u);
  EXPECT_FALSE(tree.Item("_top"));
  EXPECT_FALSE(tree.Item("http://example.com/7"));
  // An id from before the clear is out of range while the tree is empty. Once the tree is
  // refilled, the same id silently names a new node, so ids must not be kept across Clear.
  EXPECT_THROW(tree.Key(root), std::out_of_range);

  ASSERT_EQ(fill("second"), root);
  // The numbering of folder keys starts again, and the node at the folder's
  // id is a new one without the old one's tags, dates or children.
  EXPECT_EQ(tree.FreeFolderKey("News"), "_News");
  const auto again = *tree.Add("_top", "_News", "News");
  EXPECT_EQ(again, folder);
  // The old folder at this id had tags, dates, a child and a following sibling. The new one has
  // just its parent.
  EXPECT_EQ(ViewOf(tree, again), (NodeView{"_News", "News", "", {}, root, {}, {}, {}, 0}));
  EXPECT_EQ(tree.Children(root), 5001u);
  // Covers the links and leaves out the root, whose child count differs: 5002 in the first fill,
  // 5001 now.
  for (NodeId id = 1; id < 5001; ++id) {
    NodeView expected = first[id];
    expected.text = "second";
    if (id == 5000) expected.next = again;
    ASSERT_EQ(ViewOf(tree, id), expected) << id;
  }
}

// A tree is cleared when a read fails or runs out of memory: what it held
// must go back, not wait in its vectors for a next read that may never come.
TEST(BookmarkTree, ClearGivesBackTheMemoryOfTheNodesAndTheirIndex) {
  // Adds the bytes in use on the heap and those in separately mapped regions, since glibc serves
  // large requests, such as long vectors, by mapping.
  const auto heapInUse = [] {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
  };
  BookmarkTree tree;
  const std::size_t before = heapInUse();
  const auto root = *tree.Add(std::nullopt, "_top", "\\");
  constexpr std::size_t kLinks = 200000;
  tree.Reserve(kLinks);
  for (std::size_t i = 0; i < kLinks; ++i) tree.AddChild(root, "http://a/" + std::to_string(i), "");
  const std::size_t full = heapInUse();
  // 200000 links must cost at least 8 bytes apiece, 1.6 million in all. A smaller rise means the
  // counters do not follow this allocator, and the comparison below would prove nothing.
  if (full < before + kLinks * 8) GTEST_SKIP() << "this allocator keeps no statistics";
  tree.Clear();
  // Up to a twentieth of the growth may remain: after a rise of 20 million bytes, less than 1
  // million.
  EXPECT_LT(heapInUse(), before + (full - before) / 20);
  EXPECT_TRUE(tree.Add(std::nullopt, "_top", "\\"));
}

TEST(BookmarkTree, AMovedTreeKeepsEveryNode) {
  BookmarkTree tree;
  const auto root = *tree.Add(std::nullopt, "_top", "\\");
  const auto link = *tree.AddChild(root, tree.Keep("http://a/", "A"));
  tree.SetTags(link, "t");
  BookmarkTree moved(std::move(tree));
  EXPECT_EQ(moved.Key(link), "http://a/");
  EXPECT_EQ(moved.Tags(link), "t");
  EXPECT_EQ(moved.Item("http://a/"), link);
  BookmarkTree assigned;
  // The target already has a node at id 0, so the assignment must replace its content and its
  // index, not add to them.
  assigned.Add(std::nullopt, "_other", "other");
  assigned = std::move(moved);
  EXPECT_EQ(assigned.Text(link), "A");
  EXPECT_EQ(assigned.Child(root), link);
  // Adding after two moves shows that the root's list of children can still grow, not just be
  // read.
  EXPECT_TRUE(assigned.AddChild(root, "http://b/", "B"));
  EXPECT_EQ(assigned.Children(root), 2u);
}

TEST(MakeFolderKey, NumbersRepeatedNamesOnTheWholeName) {
  State state;
  ResetTree(state);
  auto addFolder = [&](std::string_view name) {
    const std::string key = MakeFolderKey(state, name);
    // The key has to be in the tree before the next call, because a number counts as taken once a
    // node has it.
    EXPECT_TRUE(state.tree.Add("_top", key, name));
    return key;
  };
  EXPECT_EQ(addFolder("Misc"), "_Misc");
  EXPECT_EQ(addFolder("Misc"), "_Misc (1)");
  EXPECT_EQ(addFolder("Misc"), "_Misc (2)");
  // The second "Misc" already took "_Misc (1)", so this name, used whole, gets a number of its own
  // behind the one it contains.
  EXPECT_EQ(addFolder("Misc (1)"), "_Misc (1) (1)");
  EXPECT_EQ(addFolder(""), "_");
  EXPECT_EQ(addFolder(""), "_ (1)");
  // The number belongs to the key; the text keeps the plain name.
  EXPECT_EQ(state.tree.Text(*state.tree.Item("_Misc (2)")), "Misc");
}

TEST(MakeFolderKey, FindsTheFirstFreeNumberWhenNumbersWereTakenOutOfOrder) {
  State state;
  ResetTree(state);
  state.tree.Add("_top", "_News", "News");
  state.tree.Add("_top", "_News (2)", "News (2) typed by hand");
  EXPECT_EQ(MakeFolderKey(state, "News"), "_News (1)");
  state.tree.Add("_top", "_News (1)", "News");
  // With 1 and 2 both taken, the search passes over the hand-typed 2 and gives 3.
  EXPECT_EQ(MakeFolderKey(state, "News"), "_News (3)");
}

TEST(MakeFolderKey, ThousandsOfOneNameGetDistinctKeysUpToTheLastNumber) {
  State state;
  ResetTree(state);
  std::set<std::string> keys;
  // 10000 rounds: the first gives the plain "_Misc", the others the numbers 1 to 9999.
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
  // The answer stays at 10000 although that key is now taken, so a caller must check what Add
  // returns.
  EXPECT_EQ(MakeFolderKey(state, "Misc"), "_Misc (10000)");
  EXPECT_FALSE(state.tree.Add("_top", "_Misc (10000)", "Misc"));
}

TEST(CommentsTable, ComparesUrlsWithoutCaseAndKeepsTheFirstComment) {
  CommentsTable table;
  EXPECT_TRUE(table.AddIfAbsent("http://Example.com/A", "first"));
  EXPECT_FALSE(table.AddIfAbsent("HTTP://example.com/a", "second"));
  // An empty comment is an entry like any other: Find answers an empty text for it, and nothing at
  // all for an address never added.
  EXPECT_TRUE(table.AddIfAbsent("http://example.com/b", ""));
  EXPECT_EQ(table.Find("http://EXAMPLE.com/a"), "first");
  EXPECT_EQ(table.Find("http://example.com/b"), "");
  EXPECT_FALSE(table.Find("http://example.com/c"));
  table.Clear();
  EXPECT_FALSE(table.Find("http://example.com/a"));
}

}  // namespace
}  // namespace marlgate
