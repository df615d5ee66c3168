#include "convert/convert_tree.h"

#include <gtest/gtest.h>

#include <string>

#include "core/constants.h"
#include "core/selector.h"
#include "outline.h"
#include "support/test_support.h"

namespace marlgate {
namespace {

// Each expansion as Template(node title, depth, $level$).
const ConvertDefinition kTracing{
    "B($title$,$number$,$level$) ", "A($title$,$number$,$level$)",  "G($title$,$number$,$level$) ",
    "F($title$,$number$,$level$) ", "I($title$,$number$,$level$) ",
};

constexpr std::string_view kWorkedTree =
    "- http://l1/ L1\n"
    "+ Tools\n"
    "  - http://l2/ L2\n"
    "  + Old\n"
    "    - http://l3/ L3\n"
    "- http://l4/ L4\n";

TEST(ConvertTree, WorkedOrder) {
  struct Case {
    std::string_view ticks;  // "\" and Tools
    std::string_view expected;
    int yields;
  };
  const Case cases[] = {
      {"xx",
       "B(L1,1,\\) I(L1,1,\\) "
       "G(L2,2,Tools) I(L2,2,Tools) G(L3,3,Old) I(L3,3,Old) F(L3,3,Old) F(Old,2,Tools) "
       "I(L4,1,\\) A(L4,1,\\)",
       2},
      {"x-", "B(L1,1,\\) I(L1,1,\\) I(L4,1,\\) A(L4,1,\\)", 0},
      {"-x",
       "B(L1,1,\\) "
       "G(L2,2,Tools) I(L2,2,Tools) G(L3,3,Old) I(L3,3,Old) F(L3,3,Old) F(Old,2,Tools) "
       "A(L4,1,\\)",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks);
    State state;
    test::BuildTree(state, kWorkedTree);
    test::UseDefinition(state, kTracing);
    test::SetTicks(state, c.ticks);
    test::Recorder recorder;
    recorder.Attach(state);
    state.output = "previous";
    state.depth = 7;

    ConvertTree(state);
    EXPECT_EQ(state.output, c.expected);
    EXPECT_EQ(state.depth, 1);
    EXPECT_EQ(recorder.yields, c.yields);
    EXPECT_TRUE(recorder.errors.empty());
    EXPECT_TRUE(recorder.statuses.empty());
  }
}

TEST(ConvertTree, SelectorRules) {
  const ConvertDefinition templates{"<$title$|", "|$title$>", "[$level$:", "/$title$]", "$title$ "};
  struct Case {
    std::string_view what, tree, ticks, expected;
  };
  const Case cases[] = {
      {"all ticked", "- http://a/ A\n+ F\n  - http://b/ B\n- http://c/ C\n", "xx",
       "<A|A [F:B /B]C |C>"},
      {"entry 0 unticked", "- http://a/ A\n+ F\n  - http://b/ B\n- http://c/ C\n", "-x",
       "<A|[F:B /B]|C>"},
      {"every entry unticked", "- http://a/ A\n+ F\n  - http://b/ B\n- http://c/ C\n", "--",
       "<A||C>"},
      {"root without children", "", "x", "<title||title>"},
      {"same names, second unticked", "+ F\n  - http://a/ A\n+ F\n  - http://b/ B\n", "xx-",
       "<F|[F:A /A]|F>"},
      {"same names, first unticked", "+ F\n  - http://a/ A\n+ F\n  - http://b/ B\n", "x-x",
       "<F|[F:B /B]|F>"},
      {"folder \\ follows its own entry, not entry 0", "+ \\\n  - http://a/ A\n", "-x",
       "<\\|[\\:A /A]|\\>"},
      {"folder \\ unticked, entry 0 ticked", "+ \\\n  - http://a/ A\n", "x-", "<\\||\\>"},
      {"nested name of an unticked entry", "+ F\n  + X\n    - http://a/ A\n+ X\n  - http://b/ B\n",
       "xx-", "<F|[F:[X:A /A]/X]|X>"},
      {"only empty folders inside", "+ F\n  + E1\n  + E2\n", "xx", "<F|[F:/E2]|F>"},
      {"empty top-level folder", "+ E\n- http://a/ A\n", "x", "<E|A |A>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    State state;
    test::BuildTree(state, c.tree);
    test::UseDefinition(state, templates);
    test::SetTicks(state, c.ticks);
    ConvertTree(state);
    EXPECT_EQ(state.output, c.expected);
  }
}

TEST(ConvertTree, EmptySelectorConvertsFoldersButNoTopLevelLinks) {
  State state;
  test::BuildTree(state, "- http://a/ A\n+ F\n  - http://b/ B\n");
  test::UseDefinition(state, {"<", ">", "[", "]", "$title$"});
  state.selector.clear();
  ConvertTree(state);
  EXPECT_EQ(state.output, "<[B]>");
}

TEST(ConvertTree, NoSourceReadShowsTheErrorAndChangesNothing) {
  for (auto convert : {&ConvertTree, &ConvertToClipboard}) {
    State state;
    test::UseDefinition(state, kTracing);
    state.current.Item = "untouched";
    state.output = "previous";
    state.depth = 4;
    test::Recorder recorder;
    recorder.Attach(state);

    convert(state);
    EXPECT_EQ(recorder.errors, std::vector<std::string>{"Please select [Picking from...]"});
    EXPECT_TRUE(recorder.statuses.empty());
    EXPECT_EQ(recorder.clipboard, "");
    EXPECT_EQ(state.output, "previous");
    EXPECT_EQ(state.depth, 4);
    EXPECT_EQ(state.current.Item, "untouched");
  }
}

TEST(ConvertTree, ClipboardGetsTheWholeBuffer) {
  State state;
  test::BuildTree(state, kWorkedTree);
  test::UseDefinition(state, kTracing);
  test::Recorder recorder;
  recorder.Attach(state);

  ConvertToClipboard(state);
  EXPECT_EQ(recorder.clipboard, state.output);
  EXPECT_NE(state.output.find("A(L4,1,\\)"), std::string::npos);
  EXPECT_EQ(recorder.statuses, std::vector<std::string>{"Converting to ClipBoard Complete."});
  EXPECT_EQ(state.status, kStatusClipboardComplete);
}

TEST(ConvertFolder, FolderWithoutChildrenGivesBeginAndFinishWithNoNode) {
  State state;
  test::BuildTree(state, "+ Empty\n");
  state.current = {"", "", "[$title$|$number$", "$url$|$number$]", "never"};
  state.depth = 1;
  test::Recorder recorder;
  recorder.Attach(state);

  ConvertFolder(state, *state.tree.Item("_Empty"));
  EXPECT_EQ(state.output, "[title|2url|2]");
  EXPECT_EQ(state.depth, 1);
  EXPECT_EQ(recorder.yields, 1);
}

TEST(ConvertFolder, DeepNestingConvertsEveryLevel) {
  constexpr int kLevels = 100'000;
  State state;
  ResetTree(state);
  std::string parent(kRootKey);
  std::string expected = "<";
  for (int level = 1; level <= kLevels; ++level) {
    const std::string key = "_f" + std::to_string(level);
    ASSERT_TRUE(state.tree.Add(parent, key, "f"));
    ASSERT_TRUE(state.tree.Add(key, "http://l/" + std::to_string(level), "l"));
    parent = key;
    expected += std::to_string(level + 1) + " ";
  }
  expected += std::string(kLevels, ']') + ">";
  FinishReading(state);
  test::UseDefinition(state, {"<", ">", "", "]", "$number$ "});
  test::Recorder recorder;
  recorder.Attach(state);

  ConvertTree(state);
  EXPECT_EQ(state.output, expected);
  EXPECT_EQ(state.depth, 1);
  EXPECT_EQ(recorder.yields, kLevels);
}

}  // namespace
}  // namespace marlgate
