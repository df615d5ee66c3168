/*
 * Checks the list of named definitions and the copy of the selected one that a conversion works
 * with. Seeding resets the list to one default entry, adding appends and returns the new index
 * without selecting it, and taking the current definition copies templates out of the list.
 */
#include "convert/definitions.h"

#include <gtest/gtest.h>

#include "core/constants.h"
#include "io/text.h"

namespace marlgate {
namespace {

TEST(Definitions, SeedingLeavesOnlyTheSelectedDefault) {
  State state;
  // Gives seeding something to clear: without a reset, the old entry would remain and the
  // selection would still be 1.
  AddDefinition(state, "left over");
  state.selectedDefinition = 1;
  SeedDefinitions(state);

  ASSERT_EQ(state.definitions.size(), 1u);
  EXPECT_EQ(state.selectedDefinition, 0u);
  EXPECT_EQ(state.definitions[0].name, "Marlgate Default");
  const ConvertDefinition& d = state.definitions[0].templates;
  EXPECT_EQ(d.Before, "<H2>Bookmark</H2>$nl$<UL>$nl$");
  EXPECT_EQ(d.After, "</UL>$nl$<HR>$nl$");
  EXPECT_EQ(d.Begin, "$tab$<H3>$level$</H3>$nl$$tab$<UL>$nl$");
  EXPECT_EQ(d.Finish, "$tab$</UL>$nl$");
  EXPECT_EQ(d.Item,
            "$tab$<!--LINK ITEM--><LI><A HREF=\"$url$\">$title$</A>$nl$$tabx$<P>$nl$"
            "$tabx$$comment$$nl$$tabx$</P>$nl$");
  EXPECT_EQ(CharCount(d.Item), 102u);
}

TEST(Definitions, AddedEntriesFollowInOrderWithEmptyTemplates) {
  State state;
  SeedDefinitions(state);
  EXPECT_EQ(AddDefinition(state, "One"), 1u);
  EXPECT_EQ(AddDefinition(state, "Two"), 2u);
  ASSERT_EQ(state.definitions.size(), 3u);
  EXPECT_EQ(state.definitions[2].name, "Two");
  const ConvertDefinition& d = state.definitions[2].templates;
  // The joined text is empty only if all five templates are.
  EXPECT_EQ(d.Before + d.After + d.Begin + d.Finish + d.Item, "");
  EXPECT_EQ(state.selectedDefinition, 0u);
}

TEST(Definitions, TakeCurrentCopiesTheSelectedEntry) {
  State state;
  SeedDefinitions(state);
  const std::size_t user = AddDefinition(state, "User");
  state.definitions[user].templates = {"b", "a", "g", "f", "i"};

  struct Case {
    std::size_t selected;
    std::string_view expectedItem;
  };
  // Index 99 lies beyond the two entries, and the default entry is taken instead.
  for (const Case c : {Case{user, "i"}, Case{0, kDefaultItem}, Case{99, kDefaultItem}}) {
    SCOPED_TRACE(c.selected);
    // Cleared for each case; otherwise 99 would pass on the default Item left by the case before
    // it, even if nothing were copied.
    state.current = {};
    state.selectedDefinition = c.selected;
    TakeCurrentDefinition(state);
    EXPECT_EQ(state.current.Item, c.expectedItem);
  }
  // Later changes to the list do not reach the copy.
  state.selectedDefinition = user;
  TakeCurrentDefinition(state);
  state.definitions[user].templates.Before = "changed";
  EXPECT_EQ(state.current.Before, "b");
}

// With an empty list there is no entry to fall back on, so current has to stay as it was.
TEST(Definitions, TakeCurrentWithoutAListKeepsTheCurrentTemplates) {
  State state;
  state.current.Item = "kept";
  TakeCurrentDefinition(state);
  EXPECT_EQ(state.current.Item, "kept");
}

}  // namespace
}  // namespace marlgate
