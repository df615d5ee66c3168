/*
 * Runs the Navigator bookmark reader on fixture files and on texts written to a temporary folder,
 * and compares the tree, selector, status, errors and busy changes it leaves with fixed
 * expectations. A text goes to disk, its path into the state or a call, and the dumped tree comes
 * back as indented lines. Several tests read more than once into one state, so they also rely on a
 * read replacing the former tree, while the recorder's lists keep growing until a test clears
 * them. Read errors are staged through a global hook that has to be reset before the next normal
 * read.
 */
#include "sources/navigator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/constants.h"
#include "io/files.h"
#include "sources/source_reading.h"
#include "support/test_support.h"

namespace marlgate {
namespace {

// GoogleTest builds a new fixture for each TEST_F, so state, recorder and folder start fresh per
// test but are shared by all reads within one test.
class NavigatorTest : public testing::Test {
 protected:
  void SetUp() override { recorder.Attach(state); }
  // ReadNavigatorBookmarks takes no path argument; it finds the file through the state, so the
  // path has to be set first.
  void Read(const std::string& path) {
    state.navigatorBookmarkPath = path;
    ReadNavigatorBookmarks(state);
  }
  // Each call writes to the same file name, so a later text takes the place of the earlier one.
  void ReadText(std::string_view text) {
    test::WriteBytes(dir.File("bookmark.htm"), text);
    Read(dir.File("bookmark.htm"));
  }
  State state;
  test::Recorder recorder;
  test::TempDir dir;
};

// Each level indents by two blanks, and the key follows the title in angle brackets. A folder's
// key is "_" plus its title, with " (1)" added when that key is taken: the second Misc becomes
// "_Misc (1)", so the folder really titled "Misc (1)" finds its key in use and becomes "_Misc (1)
// (1)".
constexpr const char* kNavigatorTree =
    "\\ <_top>\n"
    "  Home <http://home.example.com/>\n"
    "  Tools <_Tools>\n"
    "    Tools site <http://tools.example.com/>\n"
    "    Old <_Old>\n"
    "      Old &amp; gone <http://old.example.com/a?b=1&amp;c=2>\n"
    "  Misc <_Misc>\n"
    "  Misc <_Misc (1)>\n"
    "    lower case tags <http://lower.example.com/>\n"
    "    tab-indented <http://tab.example.com/>\n"
    "  Misc (1) <_Misc (1) (1)>\n"
    "    m1 <http://m1.example.com/>\n"
    "  Empty <_Empty>\n"
    "  End <http://end.example.com/>\n";

TEST_F(NavigatorTest, ReadsTheLayoutNavigatorWrites) {
  Read(test::Fixture("navigator/navigator4.htm"));
  EXPECT_EQ(test::DumpTree(state), kNavigatorTree);
  // Old, which lies inside Tools, and Empty, which holds nothing, get no line here, and the two
  // folders titled Misc share a single one.
  EXPECT_EQ(test::DumpSelector(state), "[x] \\\n[x] Tools\n[x] Misc\n[x] Misc (1)\n");
  // Guards the index below: with fewer than two statuses, size() - 2 would wrap around, as the
  // size is unsigned.
  ASSERT_GE(recorder.statuses.size(), 2u);
  EXPECT_EQ(recorder.statuses[recorder.statuses.size() - 2], "[Reading Bookmark] End");
  EXPECT_EQ(state.status, kStatusReadingComplete);
  EXPECT_EQ(recorder.busyChanges, (std::vector<bool>{true, false}));
  EXPECT_EQ(recorder.informationSounds, 1);
  EXPECT_EQ(recorder.yields, 0);  // this reader reads in one step
}

TEST_F(NavigatorTest, EveryLineEndGivesTheSameTree) {
  const std::string crlf = test::ReadBytes(test::Fixture("navigator/navigator4.htm"));
  for (const char* lineEnd : {"\n", "\r"}) {
    std::string text;
    // Drops every CR and writes the wanted line end for each LF, so the same page is read once
    // with bare LF and once with bare CR.
    for (char c : crlf)
      if (c == '\n')
        text += lineEnd;
      else if (c != '\r')
        text += c;
    ReadText(text);
    // PrintToString shows the line end as an escape, which keeps a failure message readable.
    EXPECT_EQ(test::DumpTree(state), kNavigatorTree) << testing::PrintToString(lineEnd);
  }
}

TEST_F(NavigatorTest, ReadsAPresentDayExportWithSeparatorsAndUnicode) {
  Read(test::Fixture("navigator/firefox.html"));
  // Separators leave no node, character references such as "&amp;" stay undecoded in titles and
  // addresses, and a "place:" address is kept like any other link.
  EXPECT_EQ(test::DumpTree(state),
            "\\ <_top>\n"
            "  Mozilla Firefox <_Mozilla Firefox>\n"
            "    Get Help <https://support.mozilla.org/products/firefox>\n"
            "    About Us <https://www.mozilla.org/about/>\n"
            "  日本のサイト <_日本のサイト>\n"
            "    ニュース 📰 <https://www.example.jp/news>\n"
            "    天気 ☀ <https://www.example.jp/weather>\n"
            "  Bookmarks Toolbar <_Bookmarks Toolbar>\n"
            "    Search &amp; Find <https://search.example.com/?q=a&amp;lang=en>\n"
            "    Empty folder <_Empty folder>\n"
            "  Recent Tags <place:parent=menu________&amp;queryType=1>\n");
  EXPECT_EQ(test::DumpSelector(state),
            "[x] \\\n[x] Mozilla Firefox\n[x] 日本のサイト\n[x] Bookmarks Toolbar\n");
}

TEST_F(NavigatorTest, CutsLinesAtFixedMarkersAndPositions) {
  struct Case {
    const char* name;
    std::string text;
    std::string tree;
  };
  const Case cases[] = {
      {"heading without closing tag takes the rest of the line",
       "<DT><H3 ADD_DATE=\"1\">Open ended\n<DL><p>\n<DT><A HREF=\"http://a/\">A</A>\n",
       "\\ <_top>\n  Open ended <_Open ended>\n    A <http://a/>\n"},
      {"link without closing tag or without any >",
       "<DT><A HREF=\"http://a/\">rest of line\n<DT><A HREF=\"http://b/\"\n",
       "\\ <_top>\n  rest of line <http://a/>\n   <http://b/>\n"},
      {"an address without closing quote reuses the previous one and adds nothing",
       "<DT><A HREF=\"http://a/\">A</A>\n<DT><A HREF=http://b/>B</A>\n",
       "\\ <_top>\n  A <http://a/>\n"},
      {"the first address without closing quote is empty and refused",
       "<DT><A HREF=http://b/>B</A>\n<DT><A HREF=\"http://c/\">C</A>\n",
       "\\ <_top>\n  C <http://c/>\n"},
      {"a raw > in the address, as exports write bookmarklets, leaves the title whole",
       "<DT><A HREF=\"javascript:if(1>0&&a<b)f(&quot;x&quot;)\" ADD_DATE=\"1\">Run &gt; it</A>\n",
       "\\ <_top>\n  Run &gt; it <javascript:if(1>0&&a<b)f(&quot;x&quot;)>\n"},
      {"one blank more in the anchor gives an empty address", "<DT><A  HREF=\"http://a/\">A</A>\n",
       "\\ <_top>\n"},
      {"other tags after <DT>, and lines that are no entry, are ignored",
       "<DT><P>paragraph\n<DD><A HREF=\"http://d/\">in a description</A>\n"
       "<P><A HREF=\"http://p/\">P</A>\n\t<P><A HREF=\"http://t/\">tab</A>\n",
       "\\ <_top>\n"},
      {"closing lines at the root change nothing",
       "</DL><p>\n</DL><p>\n<DT><A HREF=\"http://a/\">A</A>\n", "\\ <_top>\n  A <http://a/>\n"},
      {"a character reference and blanks stay as they stand",
       "<DT><H3>  R&amp;D  </H3>\n<DL><p>\n<DT><A HREF=\"http://a/\"> x </A>\n",
       "\\ <_top>\n    R&amp;D   <_  R&amp;D  >\n     x  <http://a/>\n"},
      {"the fourth character is dropped whatever it is",
       "<dt?<h3>Four</h3>\n<dl>\n<dt <a href=\"http://four/\">F</a>\n",
       "\\ <_top>\n  Four <_Four>\n    F <http://four/>\n"},
  };
  for (const auto& c : cases) {
    ReadText(c.text);
    EXPECT_EQ(test::DumpTree(state), c.tree) << c.name;
  }
}

// Exports of other programs read whole: indented with tabs (Safari,
// Scuttle), the first entry on the heading's line, a separator that has a
// title (Firefox writes <HR NAME="…"> on the line of the next entry).
TEST_F(NavigatorTest, ReadsExportsOfOtherProgramsWhole) {
  struct Case {
    const char* name;
    std::string text;
    std::string tree;
  };
  // Where an entry lands shows whether the lines before it were understood: U and E stand at the
  // root only if the indented closing line ended the folder. The indents run to 15, 16, 17 and 24
  // characters, on both sides of sixteen. The "x" after a heading and the unknown tag HRX each
  // make the reader skip the entry behind them.
  const Case cases[] = {
      {"tabs before the tags",
       "<DL><p>\n\t<DT><H3>Folder</H3>\n\t<DL><p>\n\t\t<DT><A HREF=\"http://t/\">T</A>\n"
       "\t</DL><p>\n\t \t<DT><A HREF=\"http://u/\">U</A>\n</DL><p>\n",
       "\\ <_top>\n  Folder <_Folder>\n    T <http://t/>\n  U <http://u/>\n"},
      {"indents of more than sixteen blanks and tabs, and lines of nothing else",
       "<DL><p>\n" + std::string(20, ' ') + "\t  \t<DT><H3>Deep</H3>\n" + std::string(16, ' ') +
           "<DL><p>\n\t \t \t \t \t \t \t \t<DT><A HREF=\"http://d/\">D</A>\n" +
           std::string(40, ' ') + "\n" + std::string(17, '\t') +
           "</DL><p>\n<DT><A HREF=\"http://e/\">E</A>\n",
       "\\ <_top>\n  Deep <_Deep>\n    D <http://d/>\n  E <http://e/>\n"},
      {"the first entry on the heading's line",
       "<H1>Bookmarks</H1><DT><A HREF=\"http://h/\">H</A>\n"
       "<h1 class=\"x\">Bookmarks</h1>\t <DT><H3>F</H3>\n<DL><p>\n<DT><A "
       "HREF=\"http://f/\">F</A>\n",
       "\\ <_top>\n  H <http://h/>\n  F <_F>\n    F <http://f/>\n"},
      {"a heading line without its end stays a heading line",
       "<H1>Bookmarks\n<DT><A HREF=\"http://h/\">H</A>\n<H1>B</H1>x<DT><A "
       "HREF=\"http://x/\">X</A>\n",
       "\\ <_top>\n  H <http://h/>\n"},
      {"a separator with a title",
       "<HR NAME=\"Named\">    <DT><A HREF=\"http://s/\">S</A>\n<hr\tname=\"x\"><HR><DT><A "
       "HREF=\"http://t/\">T</A>\n<HRX><DT><A HREF=\"http://u/\">U</A>\n",
       "\\ <_top>\n  S <http://s/>\n  T <http://t/>\n"},
  };
  for (const auto& c : cases) {
    ReadText(c.text);
    EXPECT_EQ(test::DumpTree(state), c.tree) << c.name;
  }
}

TEST_F(NavigatorTest, AMissingOrEmptyFileEndsWithTheRootAlone) {
  // The empty string stands for a state in which no bookmark path is set.
  for (const std::string& path : {dir.File("missing.htm"), std::string()}) {
    Read(path);
    EXPECT_EQ(test::DumpTree(state), "\\ <_top>\n");
    EXPECT_EQ(test::DumpSelector(state), "[x] \\\n");
    EXPECT_EQ(state.status, kStatusReadingComplete);
  }
  ReadText("");
  EXPECT_EQ(test::DumpTree(state), "\\ <_top>\n");
  // Counts over all three reads, since the recorder was not cleared: neither a missing file, an
  // unset path nor an empty file is an error here.
  EXPECT_EQ(recorder.errors.size(), 0u);
}

// A read error half-way is no end of the file: the read says so and leaves
// no tree, so the next conversion cannot drop the links it did not read.
TEST_F(NavigatorTest, AReadErrorHalfWayLeavesNoTree) {
  std::string text = "<DL><p>\r\n";
  // Three pieces' worth of links, so that the failure comes after some links were read and well
  // before the end.
  for (int i = 0; text.size() < 3 * kFileReadPiece; ++i)
    text += "    <DT><A HREF=\"http://host/" + std::to_string(i) + "\">link</A>\r\n";
  const std::string path = dir.File("bookmark.htm");
  test::WriteBytes(path, text);
  // lseek by 0 from the current position only reports the offset. The hook answers true while that
  // is below one piece, so the start of the file is read and a later read fails.
  readFaultForTesting = [](int fd) { return ::lseek(fd, 0, SEEK_CUR) < off_t{kFileReadPiece}; };
  Read(path);
  // The hook is global: left in place, it would make the second read below fail as well.
  readFaultForTesting = nullptr;

  EXPECT_EQ(recorder.errors, std::vector<std::string>{std::string(kMsgCanNotOpen) + path});
  // Not even the root remains, unlike after a missing file, which leaves the root alone.
  EXPECT_FALSE(RootNode(state));
  EXPECT_EQ(state.tree.Count(), 0u);
  EXPECT_TRUE(state.selector.empty());
  EXPECT_FALSE(state.busy);
  EXPECT_NE(state.status, kStatusReadingComplete);

  Read(path);  // the same file read whole
  // The one error is still that of the failed read; reading the whole file added none.
  EXPECT_TRUE(recorder.errors.size() == 1 && RootNode(state));
  EXPECT_EQ(state.status, kStatusReadingComplete);
}

// Without a status line the links' statuses are not built as they come; the
// status a read leaves is the same, whether it ends or fails half-way (the
// last link's title then lies in a tree that is dropped).
TEST_F(NavigatorTest, WithOrWithoutAStatusLineAReadLeavesTheSameStatus) {
  // The titles are numbered so that a status tells which link was read last; equal statuses then
  // mean the same point in the file.
  std::string text = "<DL><p>\n";
  for (int i = 0; text.size() < 3 * kFileReadPiece; ++i)
    text += "    <DT><A HREF=\"http://host/" + std::to_string(i) + "\">link " + std::to_string(i) +
            "</A>\n";
  const std::string path = dir.File("bookmark.htm");
  test::WriteBytes(path, text + "    <DT><A HREF=\"http://host/last\">last</A>\n</DL><p>\n");
  // A status line that shows no link as it is read (the window between two
  // paints, the command line's counts) gets the status the read leaves.
  State declining;
  std::vector<std::string> declined;
  declining.ui.itemRead = [] { return false; };
  declining.ui.statusChanged = [&](std::string_view text) { declined.emplace_back(text); };
  enum class Line { None, EveryLink, Declining };
  // Reads the file into the state that fits the kind of status line and returns the status left
  // there. The headless state is new on every call, while the other two live on, and so do their
  // recorded statuses.
  const auto statusAfter = [&](Line line, bool failing) {
    State headless;
    State& reading = line == Line::EveryLink ? state : line == Line::None ? headless : declining;
    if (failing)
      readFaultForTesting = [](int fd) { return ::lseek(fd, 0, SEEK_CUR) < off_t{kFileReadPiece}; };
    ReadNavigatorFile(reading, path);
    readFaultForTesting = nullptr;
    return reading.status;
  };
  // This read, which builds a status for every link, sets the value that the two others must
  // match.
  const std::string cutOff = statusAfter(Line::EveryLink, true);
  EXPECT_TRUE(cutOff.starts_with(std::string(kStatusReadingItem) + "link ")) << cutOff;
  EXPECT_EQ(statusAfter(Line::None, true), cutOff);
  EXPECT_EQ(statusAfter(Line::Declining, true), cutOff);
  // Exactly one entry: the declined links sent nothing, and only the status left by the failure
  // was announced.
  EXPECT_EQ(declined, std::vector<std::string>{cutOff});
  EXPECT_EQ(statusAfter(Line::None, false), kStatusReadingComplete);
  EXPECT_EQ(statusAfter(Line::EveryLink, false), kStatusReadingComplete);
  EXPECT_EQ(recorder.statuses.end()[-2], std::string(kStatusReadingItem) + "last");
  // Removes the entry of the failed read, so that front() below belongs to the full read.
  declined.clear();
  EXPECT_EQ(statusAfter(Line::Declining, false), kStatusReadingComplete);
  ASSERT_GE(declined.size(), std::size_t{2});
  // The first status announced is already that of the last link, so none was sent for the
  // thousands before it.
  EXPECT_EQ(declined.front(), std::string(kStatusReadingItem) + "last");
}

TEST_F(NavigatorTest, ReadsOneHundredThousandLinksInOneFolder) {
  std::string text = "<DL><p>\r\n    <DT><H3>Big</H3>\r\n    <DL><p>\r\n";
  constexpr int kLinks = 100000;
  for (int i = 0; i < kLinks; ++i)
    text += "        <DT><A HREF=\"http://example.com/" + std::to_string(i) + "\">Link " +
            std::to_string(i) + "</A>\r\n";
  text += "    </DL><p>\r\n</DL><p>\r\n";
  ReadText(text);
  const auto folder = state.tree.Item("_Big");
  ASSERT_TRUE(folder);
  EXPECT_EQ(state.tree.Children(*folder), std::size_t{kLinks});
  // Counting starts at 0, so the last of 100000 links is number 99999.
  EXPECT_EQ(state.tree.Text(*state.tree.LastChild(*folder)), "Link 99999");
}

TEST_F(NavigatorTest, ThousandsOfFoldersOfOneNameGetTheirOwnKeys) {
  std::string text = "<DL><p>\n";
  constexpr int kFolders = 5000;
  for (int i = 0; i < kFolders; ++i)
    text += "<DT><H3>Misc</H3>\n<DL><p>\n<DT><A HREF=\"http://m/" + std::to_string(i) +
            "\">m</A>\n</DL><p>\n";
  ReadText(text);
  // One selector entry per folder and one for the root.
  EXPECT_EQ(state.selector.size(), std::size_t{kFolders + 1});
  // The first folder takes the plain key "_Misc" and the second "_Misc (1)", so the last of 5000
  // ends at 4999. Its link carries the same number, which shows that the suffixes follow the order
  // of reading.
  const auto last = state.tree.Item("_Misc (4999)");
  ASSERT_TRUE(last);
  EXPECT_EQ(state.tree.Key(*state.tree.Child(*last)), "http://m/4999");
}

// The Netscape entry's file may well be missing (nothing to say), but a
// browser's export that the user chose and that cannot be read is said to
// be so, with the system's reason, never read as an empty file.
TEST_F(NavigatorTest, AnExportTheUserChoseThatCannotBeReadIsReported) {
  const SourceEntry exported{std::string(kSourceBookmarksExport), SourceKind::BookmarksExport, {}};
  // The second path is the temporary folder itself: it exists but is no file, so it gives a
  // different reason.
  for (const auto& [path, reason] : std::initializer_list<std::pair<std::string, std::string>>{
           {dir.File("gone.html"), "The file does not exist."},
           {dir.path().string(), "It is not a file."}}) {
    SCOPED_TRACE(path);
    // Both paths go through one recorder, so the lists are emptied to compare each read on its
    // own.
    recorder.errors.clear();
    recorder.statuses.clear();
    ReadSourceEntry(state, exported, path);
    EXPECT_EQ(recorder.errors,
              std::vector<std::string>{std::string(kMsgCanNotOpen) + path + "\n" + reason});
    EXPECT_TRUE(recorder.statuses.empty());
    EXPECT_TRUE(state.selector.empty());
    EXPECT_FALSE(state.busy);
  }
}

}  // namespace
}  // namespace marlgate
