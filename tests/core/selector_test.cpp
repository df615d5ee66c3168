/*
 * Checks the list of ticked entries that stands for the top level of a tree. The cases build small
 * trees, let FinishReading derive the entries, change ticks through the click functions, and
 * compare the dumped list, the status text and the sounds caught by a recorder. The last cases go
 * the other way and ask which folders and links a given set of ticks covers. Entries exist only
 * once FinishReading has run or a test has filled state.selector by hand.
 */
#include "core/selector.h"

#include <gtest/gtest.h>

#include "core/constants.h"
#include "support/test_support.h"

namespace marlgate {
namespace {

class SelectorTest : public testing::Test {
 protected:
  void SetUp() override {
    // Attached before the tree is reset, so that what the reset reports is recorded as well.
    recorder.Attach(state);
    ResetTree(state);
  }
  void Add(std::string_view parent, std::string_view key, std::string_view text) {
    // A failing ASSERT leaves only this helper; the calling test is marked as failed but carries
    // on.
    ASSERT_TRUE(state.tree.Add(parent, key, text));
  }
  State state;
  test::Recorder recorder;
};

TEST_F(SelectorTest, FinishReadingListsNonEmptyTopLevelFoldersInTreeOrder) {
  Add("_top", "http://top/", "Top link");
  Add("_top", "_Empty", "Empty");
  Add("_top", "_Tools", "Tools");
  Add("_Tools", "http://tool/", "Tool");
  Add("_top", "_Misc", "Misc");
  // _Misc holds nothing but an empty folder and still counts as non-empty: one child of either
  // kind is enough for an entry.
  Add("_Misc", "_Inner", "Inner");
  Add("_top", "_Misc (1)", "Misc");
  Add("_Misc (1)", "http://misc/", "M");

  FinishReading(state);

  EXPECT_EQ(test::DumpSelector(state), "[x] \\\n[x] Tools\n[x] Misc\n[x] Misc\n");
  EXPECT_EQ(state.status, kStatusReadingComplete);
  EXPECT_FALSE(state.busy);
  EXPECT_EQ(recorder.busyChanges, (std::vector<bool>{true, false}));
  EXPECT_EQ(recorder.informationSounds, 1);
  EXPECT_EQ(recorder.beeps, 0);
}

TEST_F(SelectorTest, AnEmptyReadLeavesOnlyTheTopLevelEntry) {
  FinishReading(state);
  EXPECT_EQ(test::DumpSelector(state), "[x] \\\n");
}

TEST_F(SelectorTest, UntickingTheLastTickWarnsAndTickingAgainKeepsTheWarning) {
  Add("_top", "_Tools", "Tools");
  Add("_Tools", "http://tool/", "Tool");
  FinishReading(state);

  lstTopLevel_ItemCheck(state, 0, false);
  // Entry 1 is still ticked here, so the warning has to wait for the next call.
  EXPECT_EQ(state.status, kStatusReadingComplete);
  EXPECT_EQ(recorder.beeps, 0);
  lstTopLevel_ItemCheck(state, 1, false);
  EXPECT_EQ(state.status, kStatusTargetNotExist);
  EXPECT_EQ(recorder.beeps, 1);
  lstTopLevel_ItemCheck(state, 1, true);
  EXPECT_EQ(state.status, kStatusTargetNotExist);
  EXPECT_EQ(recorder.beeps, 1);
  EXPECT_TRUE(state.selector[1].ticked);
}

TEST_F(SelectorTest, ToggleInvertsEveryTickThenChecksOnce) {
  Add("_top", "_Tools", "Tools");
  Add("_Tools", "http://tool/", "Tool");
  FinishReading(state);

  lstTopLevel_ItemCheck(state, 1, false);
  // Flipping entry 0 alone would give [ ][ ] for a moment; a check after each flip would beep
  // there.
  cmdToggleTopLevel_Click(state);  // [x][ ] -> [ ][x]: no warning on the way
  EXPECT_EQ(test::DumpSelector(state), "[ ] \\\n[x] Tools\n");
  EXPECT_EQ(recorder.beeps, 0);

  lstTopLevel_ItemCheck(state, 0, true);
  cmdToggleTopLevel_Click(state);  // all ticked -> none ticked: one warning
  EXPECT_EQ(test::DumpSelector(state), "[ ] \\\n[ ] Tools\n");
  EXPECT_EQ(state.status, kStatusTargetNotExist);
  EXPECT_EQ(recorder.beeps, 1);
}

TEST_F(SelectorTest, ToggleOnAnEmptySelectorDoesNothing) {
  // FinishReading has not run, so not even the "\" entry exists.
  cmdToggleTopLevel_Click(state);
  EXPECT_TRUE(state.selector.empty());
  EXPECT_EQ(recorder.beeps, 0);
  EXPECT_TRUE(state.status.empty());
}

// The n-th top-level folder with children follows the n-th entry behind
// "\": two folders of one name are ticked apart, a folder named "\" follows
// its own entry, a folder without children (no entry) is converted.
TEST_F(SelectorTest, EachTopLevelFolderFollowsItsOwnEntry) {
  ResetTree(state);
  for (const char* name : {"Private", "Empty", "Private", "\\", "Tools"}) {
    const std::string key = MakeFolderKey(state, name);
    state.tree.Add(kRootKey, key, name);
    if (std::string_view(name) != "Empty") state.tree.Add(key, key + "/link", "link");
  }
  // Gives entries 0 to 4: "\" for the links, Private, Private, the folder "\", Tools. "Empty" gets
  // none.
  FinishReading(state);
  ASSERT_EQ(test::DumpSelector(state), "[x] \\\n[x] Private\n[x] Private\n[x] \\\n[x] Tools\n");
  state.selector[0].ticked = false;  // the top-level links
  state.selector[2].ticked = false;  // the second "Private"
  const TopLevelFolderTicks ticks(state);
  std::vector<bool> got;
  for (auto child = state.tree.Child(*RootNode(state)); child; child = state.tree.Next(*child))
    got.push_back(ticks.Ticked(*child));
  // In tree order: Private takes entry 1, Empty has no entry and counts as ticked, the second
  // Private takes the unticked entry 2, "\" takes 3 and Tools 4. The unticked entry 0 touches no
  // folder.
  EXPECT_EQ(got, (std::vector<bool>{true, true, false, true, true}));
}

TEST_F(SelectorTest, TopLevelLinksFollowEntryZero) {
  ResetTree(state);
  const std::string key = MakeFolderKey(state, "Tools");
  state.tree.Add(kRootKey, key, "Tools");
  state.tree.Add(key, "http://t/", "t");
  // Filled by hand, without FinishReading, with entry 0 off and the folder on.
  state.selector = {{"\\", false}, {"Tools", true}};
  EXPECT_FALSE(TopLevelLinksTicked(state));

  state.selector.clear();  // the harvester gave up on a file
  // With no entries the two defaults differ: links count as unticked, folders as ticked.
  EXPECT_FALSE(TopLevelLinksTicked(state));
  EXPECT_TRUE(TopLevelFolderTicks(state).Ticked(*state.tree.Item(key)));
}

}  // namespace
}  // namespace marlgate
