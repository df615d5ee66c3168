#include "core/selector.h"

#include <gtest/gtest.h>

#include "core/constants.h"
#include "support/test_support.h"

namespace marlgate {
namespace {

class SelectorTest : public testing::Test {
 protected:
  void SetUp() override {
    recorder.Attach(state);
    ResetTree(state);
  }
  void Add(std::string_view parent, std::string_view key, std::string_view text) {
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
  cmdToggleTopLevel_Click(state);
  EXPECT_TRUE(state.selector.empty());
  EXPECT_EQ(recorder.beeps, 0);
  EXPECT_TRUE(state.status.empty());
}

TEST_F(SelectorTest, ReadingRulesFollowTheFirstEntryWithTheFolderText) {
  state.selector = {{"\\", false}, {"Misc", false}, {"Misc", true}, {"Tools", true}};
  EXPECT_FALSE(TopLevelLinksTicked(state));
  EXPECT_FALSE(TopLevelFolderTicked(state, "Misc"));
  EXPECT_TRUE(TopLevelFolderTicked(state, "Tools"));
  EXPECT_TRUE(TopLevelFolderTicked(state, "misc"));  // case matters: no entry
  EXPECT_TRUE(TopLevelFolderTicked(state, "Unlisted"));
  EXPECT_FALSE(TopLevelFolderTicked(state, "\\"));  // governed by entry 0

  state.selector.clear();  // the harvester gave up on a file
  EXPECT_FALSE(TopLevelLinksTicked(state));
  EXPECT_TRUE(TopLevelFolderTicked(state, "Tools"));
}

}  // namespace
}  // namespace marlgate
