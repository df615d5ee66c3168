// The order of the links in a conversion: as the source holds them, by
// title, or newest first; folders keep their places among them, at every
// level, for the walk of the whole tree and for the directory target's index.
#include "convert/item_order.h"

#include <gtest/gtest.h>

#include "convert/convert_tree.h"
#include "convert/definitions.h"
#include "core/constants.h"
#include "core/selector.h"
#include "support/test_support.h"
#include "targets/directory.h"

namespace marlgate {
namespace {

// An added value of 0 stands for an unknown date, which the Added order puts last.
struct Link {
  const char* title;
  std::int64_t added;
};

// The links at the top level, then a folder "F" holding them again under
// other addresses.
void Fill(State& state, const std::vector<Link>& links) {
  SeedDefinitions(state);
  ResetTree(state);
  const auto add = [&](std::string_view parent, const std::string& prefix) {
    for (std::size_t i = 0; i < links.size(); ++i) {
      const auto node =
          state.tree.Add(parent, "http://" + prefix + std::to_string(i) + "/", links[i].title);
      // A failed assertion leaves only this lambda, so Fill would go on with the links added so
      // far.
      ASSERT_TRUE(node);
      state.tree.SetDates(*node, {links[i].added, 0});
    }
  };
  add(kRootKey, "a");
  state.tree.Add(kRootKey, "_F", "F");
  add("_F", "b");
  FinishReading(state);
}

// Needs a seeded state, as it overwrites entry 0, the selected one. Brackets mark where the folder
// starts and ends in the output.
std::string Walk(State& state, ItemOrder order) {
  state.definitions[0].templates = {"", "", "[", "]", "$title$ "};
  // Set after the templates, because assigning the whole definition replaces Sort as well.
  state.definitions[0].templates.Sort = order;
  ConvertTree(state);
  return state.output;
}

TEST(ItemOrder, LinksOfEachFolderInTheOrderTheDefinitionAsks) {
  struct Case {
    const char* name;
    std::vector<Link> links;
    ItemOrder order;
    const char* expected;  // the top-level links, then the folder's
  };
  // Titles are compared without ASCII case first and by bytes only on a tie: b, B, a becomes a B
  // b, since B is 0x42 and b is 0x62. Bytes count as unsigned, so é, whose first UTF-8 byte is
  // 0xC3, comes after z at 0x7A.
  const Case cases[] = {
      {"source", {{"b", 2}, {"A", 1}, {"c", 3}}, ItemOrder::Source, "b A c [b A c ]"},
      {"title ignores ASCII case",
       {{"b", 2}, {"A", 1}, {"c", 3}},
       ItemOrder::Title,
       "A b c [A b c ]"},
      {"title: equal but for case, bytes decide",
       {{"b", 0}, {"B", 0}, {"a", 0}},
       ItemOrder::Title,
       "a B b [a B b ]"},
      {"title: a prefix first", {{"ab", 0}, {"a", 0}}, ItemOrder::Title, "a ab [a ab ]"},
      {"title: equal titles keep the source's order",
       {{"x", 2}, {"X", 1}, {"x", 3}},
       ItemOrder::Title,
       "X x x [X x x ]"},
      {"title: bytes beyond ASCII after it",
       {{"é", 0}, {"z", 0}, {"E", 0}},
       ItemOrder::Title,
       "E z é [E z é ]"},
      {"added: newest first",
       {{"old", 100}, {"new", 300}, {"mid", 200}},
       ItemOrder::Added,
       "new mid old [new mid old ]"},
      {"added: unknown dates last, in the source's order",
       {{"u1", 0}, {"known", 5}, {"u2", 0}},
       ItemOrder::Added,
       "known u1 u2 [known u1 u2 ]"},
      {"added: ties keep the source's order", {{"p", 7}, {"q", 7}}, ItemOrder::Added, "p q [p q ]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    State state;
    Fill(state, c.links);
    EXPECT_EQ(Walk(state, c.order), c.expected);
  }
}

// Only the links are sorted, into the places links held before: c, Z, a, Y, b has links at places
// 1, 3 and 5, which receive a, b and c, while Z and Y stay at 2 and 4.
TEST(ItemOrder, FoldersKeepTheirPlacesAmongTheLinks) {
  State state;
  SeedDefinitions(state);
  ResetTree(state);
  state.tree.Add(kRootKey, "http://c/", "c");
  state.tree.Add(kRootKey, "_Z", "Z");
  state.tree.Add("_Z", "http://z/", "z");
  state.tree.Add(kRootKey, "http://a/", "a");
  state.tree.Add(kRootKey, "_Y", "Y");
  state.tree.Add("_Y", "http://y/", "y");
  state.tree.Add(kRootKey, "http://b/", "b");
  FinishReading(state);
  EXPECT_EQ(Walk(state, ItemOrder::Title), "a [z ]b [y ]c ");
  EXPECT_EQ(Walk(state, ItemOrder::Source), "c [z ]a [y ]b ");
  // Before and After name the first and the last child in that order.
  state.definitions[0].templates = {"<$title$>", "</$title$>", "", "", ""};
  state.definitions[0].templates.Sort = ItemOrder::Title;
  // In the source c comes first and b last; sorted, the ends are a and c, so Before and After must
  // look at the sorted children.
  ConvertTree(state);
  EXPECT_EQ(state.output, "<a></c>");
}

TEST(ItemOrder, TheDirectoryTargetsIndexAndPagesFollowIt) {
  State state;
  Fill(state, {{"b", 1}, {"a", 2}});
  state.definitions[0].templates.Sort = ItemOrder::Title;
  test::TempDir site;
  ConvertToDirectory(state, site.path().string());
  const std::string index = test::ReadBytes(site.path() / "index.html");
  // Link 1 is titled "a" and link 0 "b", so sorting by title reverses the source's order in the
  // index and likewise in the folder's page below.
  EXPECT_LT(index.find("http://a1/"), index.find("http://a0/"));
  const std::string page = test::ReadBytes(site.path() / "F.html");
  EXPECT_LT(page.find("http://b1/"), page.find("http://b0/"));
}

// Names are matched without regard to case, an unknown name gives no value, and each order's own
// name leads back to it.
TEST(ItemOrder, NamesInTheSettingsFile) {
  EXPECT_EQ(ItemOrderNamed("title"), ItemOrder::Title);
  EXPECT_EQ(ItemOrderNamed("ADDED"), ItemOrder::Added);
  EXPECT_EQ(ItemOrderNamed("Source"), ItemOrder::Source);
  EXPECT_EQ(ItemOrderNamed("newest"), std::nullopt);
  for (ItemOrder order : {ItemOrder::Source, ItemOrder::Title, ItemOrder::Added})
    EXPECT_EQ(ItemOrderNamed(ItemOrderName(order)), order);
}

}  // namespace
}  // namespace marlgate
