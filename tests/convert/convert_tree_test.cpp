/*
 * Checks the walk that turns a link tree into text: which template is expanded for which node, at
 * what depth and in what order. A typical test builds a tree, picks a definition, sets ticks where
 * they matter, converts, and compares the whole output, so a missing, doubled or misplaced
 * expansion shows. The tree has to exist before ticks are set, because the pattern is matched
 * against the selector's entries. A recorder attached to the state collects errors, statuses,
 * clipboard text and yields.
 */
#include "convert/convert_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/note_key.h"
#include "core/selector.h"
#include "io/text.h"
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

// Before and Begin are expanded for the first child, Finish and After for the last, even when that
// child is a folder: Tools ends with F(Old,2,Tools). Depth is 1 at the top and grows by one per
// folder, so L3, inside Old inside Tools, gets 3.
TEST(ConvertTree, WorkedOrder) {
  struct Case {
    std::string_view ticks;  // "\" and Tools
    std::string_view expected;
    // One yield per converted folder: Tools and Old make 2, and unticking Tools also drops Old,
    // which makes 0.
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
    // Stale values the conversion has to replace: kept, they would put "previous" in front of the
    // output and number the top level from 7.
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

// Entry 0 governs the top-level links; the entries after it belong to the top-level folders that
// have children, matched by position and not by name. Unticking removes nodes from the body only:
// Before and After still name the first and last child, so nothing ticked gives <A||C>.
TEST(ConvertTree, SelectorRules) {
  const ConvertDefinition templates{"<$title$|", "|$title$>", "[$level$:", "/$title$]", "$title$ "};
  struct Case {
    std::string_view what, tree, ticks, expected;
  };
  // Inside a walk an empty folder writes nothing but still counts as a child: F holding E1 and E2
  // gives [F:/E2], its Finish naming E2. At the top level an empty folder has no selector entry,
  // so the tree of E and A takes a single tick. A root without children leaves the variables
  // without a node, and $title$ becomes the plain word.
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
  // Has to follow BuildTree, which fills the selector. With no entries, link A is left out as if
  // entry 0 were unticked, whereas folder F is converted.
  state.selector.clear();
  ConvertTree(state);
  EXPECT_EQ(state.output, "<[B]>");
}

TEST(ConvertTree, NoSourceReadShowsTheErrorAndChangesNothing) {
  for (auto convert : {&ConvertTree, &ConvertToClipboard}) {
    State state;
    test::UseDefinition(state, kTracing);
    // Differs from the Item of kTracing, so the check below fails if the selected definition is
    // copied into current before the refusal.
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
  // Equality alone would also hold for two empty strings; the expansion of After, written last,
  // shows that the walk reached its end.
  EXPECT_NE(state.output.find("A(L4,1,\\)"), std::string::npos);
  EXPECT_EQ(recorder.statuses, std::vector<std::string>{"Converting to ClipBoard Complete."});
  EXPECT_EQ(state.status, kStatusClipboardComplete);
}

// A walk looks its links' comments up ahead, a batch at a time: every link
// still gets the note the table gives it, in every order, through folders
// of more links than a batch, empty folders, links with children of their
// own, and notes in every tier, in other letter cases and spellings.
TEST(ConvertTree, EveryLinkGetsItsOwnNoteWhateverTheWalksShape) {
  std::string outline;
  std::vector<std::string> urls;
  const auto link = [&](int indent) {
    const std::string n = std::to_string(urls.size());
    // The index is taken before the push, so address, title and note of a link share one number.
    // Indexes divisible by 9 get a query with an escaped ampersand.
    urls.push_back("http://x/" + n + (urls.size() % 9 == 0 ? "?a=1&amp;b=" + n : ""));
    outline += std::string(2 * indent, ' ') + "- " + urls.back() + " t" + n + "\n";
  };
  // Gives 144 links: 45 at the top, 80 in Big, 3 in each of six subfolders (j = 5, 18, 31, 44, 57,
  // 70) and one below a link.
  for (int i = 0; i < 45; ++i) {
    link(0);
    if (i == 20) {
      outline += "+ Big\n";
      for (int j = 0; j < 80; ++j) {
        link(1);
        if (j % 13 == 5) {
          outline += "  + Sub" + std::to_string(j) + "\n";
          for (int k = 0; k < 3; ++k) link(2);
        }
        if (j == 40) outline += "  + Empty\n";
        if (j == 60) link(2);  // below a link
      }
    }
  }
  const auto addNotes = [&](CommentsTable& table) {
    for (std::size_t i = 0; i < urls.size(); ++i) {
      const std::string n = std::to_string(i);
      // Some notes stand under the address as another page spells it.
      std::string asPaged = i % 8 == 0   ? ToUpperAscii(urls[i])
                            : i % 4 == 0 ? ToLowerAscii(urls[i])
                                         : urls[i];
      // Files link 18 under a plain ampersand while the tree keeps the escaped one. Upper-cased
      // addresses such as that of link 72 do not match this lower-case search and keep their
      // escape.
      if (const auto amp = asPaged.find("&amp;"); amp != std::string::npos && i % 2 == 0)
        asPaged.replace(amp, 5, "&");
      switch (i % 6) {
        case 0:
          table.Add(NoteTier::Own, asPaged, "own " + n);
          break;
        case 1:
          table.AddIfAbsent(asPaged, "carried " + n);
          break;
        case 2:
          table.Add(NoteTier::Stored, asPaged, "stored " + n);
          break;
        case 3:
          table.AddIfAbsent(asPaged, std::string(kNoComment));
          break;
        case 4:
          table.Add(NoteTier::OwnBlank, asPaged, "");
          break;
        default:
          break;  // none
      }
      // Runs after the switch, so link 14 already has a stored note when this is tried, while link
      // 35, which the switch leaves bare, has nothing else.
      if (i % 7 == 0) table.AddIfAbsent(asPaged, std::string(kNoComment));
    }
  };
  for (const ItemOrder order : {ItemOrder::Source, ItemOrder::Title, ItemOrder::Added}) {
    SCOPED_TRACE(static_cast<int>(order));
    State state;
    test::BuildTree(state, outline);
    // Scatters the dates so that the Added order differs from the source's: links 0, 1 and 2 get
    // 0, 919 and 838. As 7919 and 1000 share no factor, no two of the 144 dates are equal.
    for (std::size_t i = 0; i < urls.size(); ++i)
      state.tree.SetDates(*state.tree.Item(urls[i]),
                          {static_cast<std::int64_t>(i * 7919 % 1000), 0});
    addNotes(state.comments);
    ConvertDefinition tracing{"", "", "", "", "$title$ $comment$ [$note$]$nl$"};
    tracing.Sort = order;
    test::UseDefinition(state, tracing);
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < urls.size(); ++i) {
      // The expectation asks the table for one address at a time, so the test holds the walk's
      // batches to the result of single look-ups.
      const auto comment = state.comments.Lookup(urls[i]);
      const std::string note = comment && IsRealNote(*comment) ? std::string(*comment) : "";
      expected.push_back("t" + std::to_string(i) + " " + std::string(kCommentFrom) +
                         std::string(comment.value_or(kNoComment)) + std::string(kCommentEnd) +
                         " [" + note + "]");
    }

    ConvertTree(state);
    std::vector<std::string> lines;
    // Relies on each line ending in $nl$, as the Item template does; the search therefore finds an
    // end for every line.
    for (std::size_t at = 0, end; at < state.output.size(); at = end + kNewLine.size()) {
      end = state.output.find(kNewLine, at);
      lines.push_back(state.output.substr(at, end - at));
    }
    // Sorting both sides leaves only the pairing of link and note to compare, so one expectation
    // serves all three orders.
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
  }
}

TEST(ConvertFolder, FolderWithoutChildrenGivesBeginAndFinishWithNoNode) {
  State state;
  test::BuildTree(state, "+ Empty\n");
  // ConvertFolder is called directly here, so the test fills current and depth itself. Depth rises
  // from 1 to 2 for the folder's templates and is back at 1 afterwards.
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
  // Deep enough that a walk using a call frame per level would risk exhausting the stack.
  constexpr int kLevels = 100'000;
  State state;
  ResetTree(state);
  std::string parent(kRootKey);
  std::string expected = "<";
  // Each folder holds its link first and then the next folder, so the numbers rise from 2 to
  // 100001 before any folder closes. Two levels would give "<2 3 ]]>".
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
