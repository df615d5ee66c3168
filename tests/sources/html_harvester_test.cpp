#include "sources/html_harvester.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/selector.h"
#include "io/lines.h"
#include "support/test_support.h"

namespace marlgate {
namespace {

using test::DumpSelector;
using test::DumpTree;
using test::Fixture;
using test::ReadBytes;
using test::Recorder;
using test::SplitLines;
using test::TempDir;
using test::WriteBytes;

constexpr std::string_view kRootOnly = "\\ <_top>\n";

struct Harvest {
  State state;
  Recorder recorder;
  explicit Harvest(const std::string& path) {
    SetStatus(state, "before");
    recorder.Attach(state);
    ReadAnyHtmlFile(state, path);
  }
};

// mixed.html holds one anchor for each rule: marker case, blanks, attribute
// order, markup in the link text, schemes, address quoting, back-to-back
// anchors, duplicates, and unclosed anchors at the end.
TEST(ReadAnyHtmlFile, HarvestsTheWebLinksOfAPage) {
  Harvest harvest(Fixture("harvester/mixed.html"));
  EXPECT_EQ(DumpTree(harvest.state), ReadBytes(Fixture("harvester/mixed.tree.txt")));
  EXPECT_EQ(harvest.recorder.statuses,
            SplitLines(ReadBytes(Fixture("harvester/mixed.statuses.txt"))));
  EXPECT_EQ(harvest.recorder.yields, 20);  // every "<A HREF=" of the page
  EXPECT_EQ(DumpSelector(harvest.state), "[x] \\\n");
  EXPECT_EQ(harvest.recorder.informationSounds, 1);
  EXPECT_FALSE(harvest.state.busy);
}

TEST(ReadAnyHtmlFile, PageWithoutAnchorsGivesOnlyTheRoot) {
  TempDir dir;
  WriteBytes(dir.path() / "plain.html", "<HTML><BODY><A NAME=\"top\">No links</A></BODY></HTML>");
  Harvest harvest(dir.File("plain.html"));
  EXPECT_EQ(DumpTree(harvest.state), kRootOnly);
  EXPECT_EQ(DumpSelector(harvest.state), "[x] \\\n");
  EXPECT_EQ(harvest.recorder.statuses, std::vector<std::string>{"Reading Complete."});
}

TEST(ReadAnyHtmlFile, FileThatCannotBeOpenedIsReportedAndLeavesTheWindowUsable) {
  TempDir dir;
  // The path, and the system's reason on the line below.
  for (const auto& [path, reason] : std::initializer_list<std::pair<std::string, std::string>>{
           {dir.File("missing.html"), "The file does not exist."},
           {dir.path().string(), "It is not a file."}}) {
    SCOPED_TRACE(path);
    Harvest harvest(path);
    EXPECT_EQ(harvest.recorder.errors,
              std::vector<std::string>{"Can not open " + path + "\n" + reason});
    EXPECT_EQ(harvest.recorder.busyChanges, (std::vector<bool>{true, false}));
    EXPECT_FALSE(harvest.state.busy);
    EXPECT_EQ(DumpTree(harvest.state), kRootOnly);
    EXPECT_TRUE(harvest.state.selector.empty());
    EXPECT_EQ(harvest.state.status, "before");
    EXPECT_TRUE(harvest.recorder.statuses.empty());
    EXPECT_EQ(harvest.recorder.informationSounds, 0);
  }
}

// Large pages: every anchor of a long run written back to back is kept, and a
// long run of unclosed anchors gives nothing but is still scanned to the end.
TEST(HarvestLinks, KeepsEveryAnchorOfALargePage) {
  constexpr int kAnchors = 100000;
  std::string page;
  for (int i = 0; i < kAnchors; ++i)
    page += "<a href=\"http://x.example/" + std::to_string(i) + "\">" + std::to_string(i) + "</a>";
  const std::string unclosed = "<A HREF=\"http://open.example/\">open";
  for (int i = 0; i < kAnchors; ++i) page += unclosed;

  State state;
  Recorder recorder;
  recorder.Attach(state);
  ResetTree(state);
  HarvestLinks(state, page);
  const auto root = RootNode(state);
  ASSERT_TRUE(root);
  EXPECT_EQ(state.tree.Children(*root), static_cast<std::size_t>(kAnchors));
  const auto last = state.tree.LastChild(*root);
  ASSERT_TRUE(last);
  EXPECT_EQ(state.tree.Text(*last), std::to_string(kAnchors - 1));
  EXPECT_EQ(recorder.yields, 2 * kAnchors);
}

// The tags are looked for many bytes at a time: an anchor, a closing tag or
// a decoy "<" at any place against those steps, and at the very end of the
// text, must be found as the tags say, neither missed nor made up.
TEST(HarvestLinks, FindsTagsWhereverTheyFallInTheText) {
  struct Case {
    const char* name;
    std::string page;  // behind a run of filler of every length tried
    std::string tree;  // the links under the root
  };
  const std::vector<Case> cases = {
      {"anchor ending the text", "<A HREF=\"http://a.example/\">a</A>",
       "  a <http://a.example/>\n"},
      {"lower case behind decoys", "<<p><a<a href=\"http://b.example/\">b<</a></a>",
       "  b <http://b.example/>\n"},
      {"closing tag cut by the end", "<A HREF=\"http://c.example/\">c</A", ""},
      {"opening tag cut by the end", "x <A HREF", ""},
      {"two back to back",
       "<A HREF='http://d.example/'>d</A><A HREF=\"http://e.example/\" TARGET=\"_top\">e</A> ",
       "  d <http://d.example/>\n  e <http://e.example/>\n"},
      {"a run of decoys",
       std::string(40, '<') + "<A HREF=\"http://f.example/\">f</A>" + std::string(40, '<'),
       "  f <http://f.example/>\n"},
  };
  for (const Case& c : cases) {
    for (std::size_t filler = 0; filler < 70; ++filler) {
      SCOPED_TRACE(std::string(c.name) + ", filler " + std::to_string(filler));
      State state;
      ResetTree(state);
      HarvestLinks(state, std::string(filler, 'x') + c.page);
      EXPECT_EQ(DumpTree(state), std::string(kRootOnly) + c.tree);
    }
  }
}

// A file is read in pieces; anchors cut by a piece's end, one longer than a
// piece and unclosed anchors at the end must come out as a scan of the whole
// text gives them: the same tree, statuses and yields.
TEST(ReadAnyHtmlFile, ReadingInPiecesFindsWhatTheWholeTextHolds) {
  std::string page = "<HTML><BODY>";
  int i = 0;
  const auto addAnchorsUpTo = [&](std::size_t size) {
    for (; page.size() < size; ++i) {
      // Lengths that vary, so later piece ends fall anywhere in an anchor.
      page += std::string(static_cast<std::size_t>(i % 37), ' ');
      page += "<A HREF=\"https://site.example/" + std::to_string(i) + "\">";
      page += "title " + std::string(static_cast<std::size_t>(i % 53), 'x') + "</A>";
      if (i == 3000) page += "<a href='http://long.example/'>" + std::string(3 << 20, 'y') + "</a>";
    }
  };
  constexpr std::size_t kFirstPiece = std::size_t{1} << 20;
  addAnchorsUpTo(kFirstPiece - 200);
  page.resize(kFirstPiece - 3, ' ');  // the first piece ends inside "<A HREF="
  page += "<A HREF=\"http://boundary.example/\">boundary</A>";
  addAnchorsUpTo(std::size_t{6} << 20);
  page += "<A HREF=\"http://unclosed.example/\">never closed <A HREF=\"http://x.example/\">";

  TempDir dir;
  WriteBytes(dir.path() / "big.html", page);
  Harvest fromFile(dir.File("big.html"));

  State whole;
  Recorder recorder;
  ResetTree(whole);
  recorder.Attach(whole);
  HarvestLinks(whole, page);
  FinishReading(whole);

  EXPECT_GT(whole.tree.Count(), 20000u);
  // Compared as a whole: one title is megabytes long, too long to print.
  EXPECT_TRUE(DumpTree(fromFile.state) == DumpTree(whole))
      << fromFile.state.tree.Count() << " nodes from the file, " << whole.tree.Count()
      << " from the whole text";
  EXPECT_EQ(fromFile.recorder.statuses, recorder.statuses);
  EXPECT_EQ(fromFile.recorder.yields, recorder.yields);
}

}  // namespace
}  // namespace marlgate
