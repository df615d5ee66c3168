#include "targets/link_area.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "convert/convert_tree.h"
#include "core/constants.h"
#include "io/file_reading.h"
#include "notes/note_store.h"
#include "support/scoped_locale.h"
#include "target_test_support.h"
#include "targets/page_split.h"
#include "targets/page_stream.h"

namespace marlgate {
namespace {

using test::ReadBytes;
using test::WriteBytes;

const std::string kStart(kLinkAreaStart);
const std::string kEnd(kLinkAreaEnd);

TEST(ReplaceLinkArea, SplicesTheAreaAndKeepsTheRest) {
  struct Case {
    const char* name;
    std::string page, area;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"markers in any case, START written back exactly",
       "head <!--MARLGATE link AREA [start]-->\r\nold\r\n  <!--marlgate LINK area [END]--> "
       "tail\r\n",
       "new\r\n", "head " + kStart + "\r\nnew\r\n<!--marlgate LINK area [END]--> tail\r\n"},
      {"empty area", "a" + kStart + "x" + kEnd + "b\r\n", "",
       "a" + kStart + "\r\n" + kEnd + "b\r\n"},
      {"second START inside the old area goes with it", kStart + "1" + kStart + "2" + kEnd + "\r\n",
       "n", kStart + "\r\nn" + kEnd + "\r\n"},
      {"END ahead of START is not the end of the area",
       "p" + kEnd + "q" + kStart + "old" + kEnd + "r\r\n", "n",
       "p" + kEnd + "q" + kStart + "\r\nn" + kEnd + "r\r\n"},
      {"text without final line end gets CR LF", kStart + kEnd + "</html>", "",
       kStart + "\r\n" + kEnd + "</html>\r\n"},
      {"a page saved with LF gets an LF area and no final line end", kStart + kEnd + "</html>\n",
       "<UL>\r\n<!--FROM-->typed\r\nas is<!--END-->\r\n</UL>\r\n",
       kStart + "\n<UL>\n<!--FROM-->typed\r\nas is<!--END-->\n</UL>\n" + kEnd + "</html>\n"},
      {"a page whose first line ends in CR LF keeps CR LF", "<p>\r\n" + kStart + kEnd + "\n",
       "a\r\n", "<p>\r\n" + kStart + "\r\na\r\n" + kEnd + "\n"},
      {"text ending with CR gets none", kStart + kEnd + "\r", "", kStart + "\r\n" + kEnd + "\r"},
      {"no START", "<html>" + kEnd + "</html>\r\n", "n", std::nullopt},
      {"START without END", "<html>" + kStart + "old</html>\r\n", "n", std::nullopt},
      {"END only ahead of START", kEnd + "<html>" + kStart + "old\r\n", "n", std::nullopt},
      {"a START cut short", "<!--Marlgate Link Area [START]" + kEnd, "n", std::nullopt},
      {"brackets and marker-like text around the markers",
       "[" + kStart + "[START] Area [END] [" + kEnd + "[\r\n", "n",
       "[" + kStart + "\r\nn" + kEnd + "[\r\n"},
      {"an END cut short at the page's end", kStart + "old<!--Marlgate Link Area [END]", "n",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReplaceLinkArea(c.page, c.area), c.expected);
    if (c.expected) {
      // Regenerating the result with the same area changes nothing.
      EXPECT_EQ(ReplaceLinkArea(*c.expected, c.area), c.expected);
    }
  }
}

// The head of a new page, declaring `charset`.
std::string SkeletonHead(std::string_view charset) {
  return "<HTML><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; charset=" +
         std::string(charset) + "\"><TITLE>untitled</TITLE></HEAD>\r\n<BODY>\r\n";
}

TEST(NewDocument, IsTheSkeletonAroundTheArea) {
  // Tests run in the C locale: bytes pass through, and what the readers
  // give is UTF-8.
  const std::string skeletonHead = SkeletonHead("UTF-8");
  const std::string skeletonFoot = "\r\n" + kEnd + "\r\n</BODY></HTML>\r\n";
  EXPECT_EQ(NewDocument(""), skeletonHead + kStart + "\r\n" + skeletonFoot);
  EXPECT_EQ(NewDocument("a\r\nb"), skeletonHead + kStart + "\r\na\r\nb" + skeletonFoot);
  // Regenerating a page made from the skeleton puts END right behind the
  // area, and from then on the page stays the same.
  const std::string regenerated =
      skeletonHead + kStart + "\r\na\r\nb" + kEnd + "\r\n</BODY></HTML>\r\n";
  EXPECT_EQ(ReplaceLinkArea(NewDocument("a\r\nb"), "a\r\nb"), regenerated);
  EXPECT_EQ(ReplaceLinkArea(regenerated, "a\r\nb"), regenerated);
}

class WriteLinkAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder.Attach(state);
    ReadSources();
  }
  void ReadSources() {
    test::TreeBuilder tree(state);
    tree.Link("http://example.org/a", "Alpha");
    const std::string tools = tree.Folder("Tools");
    tree.Link("https://tools.example/x", "Xtool", tools);
    tree.Finish();
  }
  State state;
  test::Recorder recorder;
  test::TempDir dir;
};

// A page with hand-written text, styling, markers in odd letter case and
// bytes that are not UTF-8 on both sides of the link area.
TEST_F(WriteLinkAreaTest, KeepsEveryByteOutsideTheAreaAndIsStable) {
  const std::string original = ReadBytes(test::Fixture("targets/handwritten_page.html"));
  const std::string page = dir.File("page.html");
  WriteBytes(page, original);

  WriteLinkArea(state, page, true);
  const std::string once = ReadBytes(page);
  EXPECT_EQ(once, ReadBytes(test::Fixture("targets/handwritten_page.expected.html")));

  const std::size_t start = original.find("<!--marlgate link area [start]-->");
  const std::size_t end = original.find("<!--MARLGATE LINK AREA [END]-->");
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const std::string before = original.substr(0, start), after = original.substr(end);
  EXPECT_EQ(once.substr(0, start), before);
  EXPECT_EQ(once.substr(start, kStart.size()), kStart);
  EXPECT_EQ(once.substr(once.size() - after.size()), after);
  // The typed comment came back at its link.
  EXPECT_NE(once.find("<!--FROM-->typed by hand,\r\n<b>two</b> lines<!--END-->"),
            std::string::npos);
  EXPECT_TRUE(recorder.errors.empty());
  EXPECT_EQ(state.status, kStatusHtmlFileComplete);

  ReadSources();  // a fresh read: the comments come from the page again
  WriteLinkArea(state, page, true);
  EXPECT_EQ(ReadBytes(page), once);
}

TEST_F(WriteLinkAreaTest, CommentsSurviveRegeneration) {
  const std::string page = dir.File("links.html");
  WriteBytes(page, "<p>mine</p>\r\n" + kStart + kEnd + "\r\n");
  WriteLinkArea(state, page, true);
  test::TypeCommentInFile(page, "https://tools.example/x", "secure link note");
  test::TypeCommentInFile(page, "http://example.org/a", "");

  // Read again: the link moved out of its folder, the other one into one.
  test::TreeBuilder tree(state);
  tree.Link("https://tools.example/x", "Xtool");
  tree.Link("http://example.org/a", "Alpha", tree.Folder("Moved"));
  tree.Finish();
  WriteLinkArea(state, page, true);
  WriteLinkArea(state, page, true);

  const std::string text = ReadBytes(page);
  EXPECT_NE(text.find("Xtool</A>\r\n\t\t<P>\r\n\t\t<!--FROM-->secure link note<!--END-->"),
            std::string::npos);
  EXPECT_NE(text.find("Alpha</A>\r\n\t\t\t<P>\r\n\t\t\t<!--FROM--><!--END-->"), std::string::npos);
  EXPECT_EQ(text.find(kNoComment), std::string::npos);
  EXPECT_EQ(text.rfind("<p>mine</p>\r\n" + kStart + "\r\n", 0), 0u);
}

// A comment typed at a link comes back whatever the link's address and
// whatever markers its title, its address or its folder's name hold, and
// the page does not grow from one regeneration to the next.
TEST_F(WriteLinkAreaTest, EveryAddressAndTitleKeepsItsComment) {
  const std::vector<std::pair<std::string, std::string>> links = {
      {"file:///home/u/My Page.html", "file"},
      {"ftp://ftp.example.org/pub/", "ftp"},
      {"mailto:someone@example.org", "mail"},
      {"javascript:alert(\"hi\")", "bookmarklet"},
      {"place:sort=8&maxResults=10", "place"},
      {"view-source:https://example.org/", "source"},
      {"HTTP://CAPITALS.EXAMPLE/", "capitals"},
      {"http://q.example/?q=\"quoted\"&x='y'", "quotes"},
      {"http://m.example/<!--LINK ITEM-->", "link marker in the address"},
      {"http://e.example/" + kEnd, "END marker in the address"},
      {"http://f.example/<!--FROM--><!--END-->", "comment markers in the address"},
      {"http://t.example/", "title with " + kEnd + " and <!--LINK ITEM--> and </A>"},
      {"http://c.example/", "<!--FROM-->title<!--END-->"},
  };
  test::TreeBuilder tree(state);
  const std::string folder = tree.Folder("Folder " + kEnd + " <!--LINK ITEM-->");
  for (std::size_t i = 0; i < links.size(); ++i)
    tree.Link(links[i].first, links[i].second, i % 2 ? folder : std::string(kRootKey));
  tree.Finish();
  std::vector<std::string> comments;
  for (std::size_t i = 0; i < links.size(); ++i) comments.push_back("note " + std::to_string(i));

  const std::string page = dir.File("links.html");
  WriteBytes(page, "<p>mine</p>\r\n" + kStart + kEnd + "\r\n<p>after</p>\r\n");
  WriteLinkArea(state, page, true);
  // In page order: the top-level links, then the folder's.
  std::vector<std::string> typed;
  for (std::size_t i = 0; i < links.size(); i += 2) typed.push_back(comments[i]);
  for (std::size_t i = 1; i < links.size(); i += 2) typed.push_back(comments[i]);
  test::TypeCommentsInOrder(page, typed);

  WriteLinkArea(state, page, true);
  const std::string once = ReadBytes(page);
  WriteLinkArea(state, page, true);
  EXPECT_EQ(ReadBytes(page), once);
  for (const std::string& comment : comments)
    EXPECT_NE(once.find(std::string(kCommentFrom) + comment + std::string(kCommentEnd)),
              std::string::npos)
        << comment;
  EXPECT_EQ(once.find(kNoComment), std::string::npos);
  // One START and one END marker: no value formed one.
  EXPECT_EQ(once.find(kEnd), once.rfind(kEnd));
  EXPECT_EQ(once.find(kStart), once.rfind(kStart));
  EXPECT_TRUE(recorder.errors.empty());
}

// Each conversion to a page works from the comments on that page now.
TEST_F(WriteLinkAreaTest, EachPageGivesItsOwnComments) {
  const std::string a = dir.File("a.html"), b = dir.File("b.html");
  for (const std::string& page : {a, b}) WriteBytes(page, kStart + kEnd + "\r\n");
  WriteLinkArea(state, a, true);
  WriteLinkArea(state, b, true);
  test::TypeCommentInFile(a, "http://example.org/a", "first note on a");
  test::TypeCommentInFile(b, "http://example.org/a", "note on b");

  struct Step {
    const char* what;
    std::string page, typed, expected;
  };
  const Step steps[] = {
      {"page a", a, "", "first note on a"},
      {"page b after page a", b, "", "note on b"},
      {"edited between two Pick Ups", a, "edited note on a", "edited note on a"},
      {"markup typed in page b", b, "<!--empty-->", "<!--empty-->"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (!step.typed.empty()) test::TypeCommentInFile(step.page, "http://example.org/a", step.typed);
    WriteLinkArea(state, step.page, true);
    EXPECT_NE(ReadBytes(step.page).find(std::string(kCommentFrom) + step.expected +
                                        std::string(kCommentEnd)),
              std::string::npos);
  }
  // The clipboard uses what the table holds: the comments of the last page.
  ConvertToClipboard(state);
  EXPECT_NE(recorder.clipboard.find("<!--FROM--><!--empty--><!--END-->"), std::string::npos);
}

// A comment typed and saved while the page was being converted is read
// again before the page is written: the link area is built anew from it.
TEST_F(WriteLinkAreaTest, ACommentSavedDuringTheConversionIsKept) {
  const std::string page = dir.File("typed.html");
  WriteBytes(page, "<p>text</p>" + kStart + kEnd + "\r\n");
  WriteLinkArea(state, page, true);
  bool typed = false;
  state.ui.yield = [&] {
    if (typed) return;
    typed = true;
    test::TypeCommentInFile(page, "https://tools.example/x", "typed while converting");
  };
  WriteLinkArea(state, page, true);
  state.ui.yield = nullptr;
  ASSERT_TRUE(typed);
  const std::string text = ReadBytes(page);
  EXPECT_NE(text.find("typed while converting"), std::string::npos) << text;
  EXPECT_TRUE(recorder.errors.empty());
}

// The page is rewritten as it stands after the conversion: an edit saved
// while the conversion ran stays. A page that keeps changing under the
// write is refused after a second try.
TEST_F(WriteLinkAreaTest, APageSavedDuringTheConversionKeepsTheEdit) {
  struct Case {
    const char* what;
    bool editWhileConverting;
    int editsAtReplace;  // how many times the page changes right before it is replaced
    bool written;
    bool byRename = false;  // the editor writes a new file and renames it over the page
  };
  const Case cases[] = {
      {"saved while converting", true, 0, true},
      {"saved as a new file renamed over the page while converting", true, 0, true, true},
      {"saved as a new file renamed over the page right before the replace", false, 1, true, true},
      {"saved right before the replace", false, 1, true},
      {"saved while converting and again before the replace", true, 1, false},
      {"changing at every try", false, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string page = dir.File("edited.html");
    WriteBytes(page, "<p>old</p>" + kStart + kEnd + "\r\n");
    int edits = 0;
    auto edit = [&] {
      ++edits;
      const std::string saved = "<p>edit " + std::to_string(edits) + " saved by an editor</p>" +
                                kStart + "area of the edit" + kEnd + "\r\n<p>more</p>\r\n";
      if (!c.byRename) return WriteBytes(page, saved);
      WriteBytes(page + ".new", saved);
      std::filesystem::rename(page + ".new", page);
    };
    state.ui.yield = [&] {
      if (c.editWhileConverting && edits == 0) edit();
    };
    int atReplace = 0;
    replaceFileFaultForTesting = [&](std::string_view stage) {
      if (stage == "replace" && atReplace < c.editsAtReplace) {
        ++atReplace;
        edit();
      }
      return true;
    };
    recorder.errors.clear();
    const Outcome result = TryWriteLinkArea(state, page, true);
    ShowOutcome(state, result);
    replaceFileFaultForTesting = nullptr;
    state.ui.yield = nullptr;

    const std::string text = ReadBytes(page);
    const std::string lastEdit = "<p>edit " + std::to_string(edits) + " saved by an editor</p>";
    EXPECT_EQ(text.rfind(lastEdit, 0), 0u);
    if (c.written) {
      EXPECT_EQ(result.kind(), OutcomeKind::Done);
      // The area went into the page as it was converted; converting again
      // with the comments the run took gives it whole.
      ConvertTree(state);
      EXPECT_EQ(text, lastEdit + kStart + "\r\n" + state.output + kEnd + "\r\n<p>more</p>\r\n");
      EXPECT_TRUE(recorder.errors.empty());
    } else {
      EXPECT_EQ(result.kind(), OutcomeKind::Failed);
      EXPECT_NE(text.find("area of the edit"), std::string::npos);
      EXPECT_EQ(recorder.errors, std::vector<std::string>{std::string(kMsgCanNotWrite) + page});
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
    std::filesystem::remove(page);
  }
}

// An area already in the output buffer goes into a page an editor saved
// right before the replace: on the second try, around the edit.
TEST_F(WriteLinkAreaTest, AnAreaOfTheOutputBufferGoesIntoAPageSavedMeanwhile) {
  const std::string page = dir.File("saved.html");
  WriteBytes(page, "<p>old</p>" + kStart + kEnd + "\r\n");
  state.output = "new area\r\n";
  const std::string edit = "<p>edited</p>\r\n" + kStart + "area of the edit" + kEnd + "\r\n";
  bool saved = false;
  replaceFileFaultForTesting = [&](std::string_view stage) {
    if (stage == "replace" && !saved) {
      saved = true;
      WriteBytes(page, edit);
    }
    return true;
  };
  const Outcome told = TryWriteLinkArea(state, page, false);
  replaceFileFaultForTesting = nullptr;
  EXPECT_TRUE(saved);
  EXPECT_EQ(told.kind(), OutcomeKind::Done);
  EXPECT_EQ(ReadBytes(page), "<p>edited</p>\r\n" + kStart + "\r\nnew area\r\n" + kEnd + "\r\n");
}

// In a locale whose character set is not UTF-8, the page's own bytes
// outside the link area stay as they are; the new link area is written in
// the locale's character set and the comments typed in it come back.
class EucJpPageTest : public WriteLinkAreaTest {
 protected:
  void SetUp() override {
    WriteLinkAreaTest::SetUp();
    if (const std::string why = locale.Use("ja_JP", "EUC-JP"); !why.empty()) GTEST_SKIP() << why;
  }
  test::ScopedLocale locale;
};

TEST_F(EucJpPageTest, KeepsThePagesOwnBytesAndWritesTheAreaInTheLocale) {
  test::TreeBuilder tree(state);
  tree.Link("http://example.org/jp", "日本語");
  tree.Finish();
  // UTF-8 text, bytes valid in no character set, and EUC-JP text ("日本").
  const std::string head = "<p>UTF-8: 日本語 Grüße \xff\xfe EUC-JP: \xc6\xfc\xcb\xdc</p>\r\n";
  const std::string tail = "\r\n<p>末尾 \x80</p>\r\n";
  const std::string page = dir.File("page.html");
  WriteBytes(page, head + kStart + kEnd + tail);

  WriteLinkArea(state, page, true);
  std::string text = ReadBytes(page);
  EXPECT_EQ(text.rfind(head + kStart + "\r\n", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_NE(text.find(">\xc6\xfc\xcb\xdc\xb8\xec</A>"), std::string::npos);  // the title

  test::TypeCommentInFile(page, "http://example.org/jp", "\xa5\xe1\xa5\xe2");  // "メモ"
  WriteLinkArea(state, page, true);
  text = ReadBytes(page);
  EXPECT_NE(text.find("<!--FROM-->\xa5\xe1\xa5\xe2<!--END-->"), std::string::npos);
  EXPECT_EQ(text.rfind(head + kStart + "\r\n", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_TRUE(recorder.errors.empty());
}

TEST_F(WriteLinkAreaTest, DirectoryCallerCreatesAMissingPage) {
  const std::string page = dir.File("new.html");
  state.output = "area\r\n";
  WriteLinkArea(state, page, false);
  EXPECT_EQ(ReadBytes(page), NewDocument("area\r\n"));
  EXPECT_EQ(state.status, kStatusHtmlFileComplete);
  EXPECT_TRUE(recorder.errors.empty());
}

// A new page declares the locale's character set, and its area is in it.
TEST_F(WriteLinkAreaTest, ANewPageDeclaresTheLocalesCharacterSet) {
  struct Case {
    const char *language, *charset, *declared, *area;
  };
  const Case cases[] = {
      {"en_US", "UTF-8", "UTF-8", "日本\r\n"},
      {"ja_JP", "EUC-JP", "EUC-JP", "\xc6\xfc\xcb\xdc\r\n"},
      {"zh_TW", "BIG5", "Big5", "\xa4\xe9\xa5\xbb\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset);
    test::ScopedLocale locale;
    if (const std::string why = locale.Use(c.language, c.charset); !why.empty())
      GTEST_SKIP() << why;
    const std::string page = dir.File(std::string(c.charset) + ".html");
    state.output = "日本\r\n";
    WriteLinkArea(state, page, false);
    EXPECT_EQ(ReadBytes(page), SkeletonHead(c.declared) + kStart + "\r\n" + c.area + "\r\n" + kEnd +
                                   "\r\n</BODY></HTML>\r\n");
  }
}

// The version of a file on disk: which file, and when it was last written.
struct Version {
  ino_t inode;
  timespec modified;
  bool operator==(const Version& o) const {
    return inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
};
Version VersionOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {st.st_ino, st.st_mtim};
}
// Dates the file back, so that any write after it shows in its time stamp.
void Backdate(const std::string& path) {
  const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A page whose new bytes are its current bytes keeps its file and time
// stamp (publishing tools see no change), and the run still completes.
TEST_F(WriteLinkAreaTest, AnUnchangedPageIsNotReplaced) {
  for (const bool convertFirst : {true, false}) {
    SCOPED_TRACE(convertFirst ? "page target" : "directory caller");
    const std::string page = dir.File(convertFirst ? "page.html" : "dir-page.html");
    WriteBytes(page, "<p>mine</p>\n" + kStart + kEnd + "\n");
    const auto write = [&] {
      if (!convertFirst) ConvertTree(state);
      const Outcome told = TryWriteLinkArea(state, page, convertFirst);
      ShowOutcome(state, told);
      return told.kind();
    };
    ASSERT_EQ(write(), OutcomeKind::Done);
    const std::string once = ReadBytes(page);
    Backdate(page);
    const Version before = VersionOf(page);
    state.status.clear();

    EXPECT_EQ(write(), OutcomeKind::Unchanged);
    EXPECT_EQ(VersionOf(page), before);
    EXPECT_EQ(ReadBytes(page), once);
    EXPECT_EQ(state.status, kStatusHtmlFileComplete);
    EXPECT_TRUE(recorder.errors.empty());

    // A real change is written.
    test::TreeBuilder tree(state);
    tree.Link("http://example.org/new", "New");
    tree.Finish();
    EXPECT_EQ(write(), OutcomeKind::Done);
    EXPECT_NE(VersionOf(page), before);
    EXPECT_NE(ReadBytes(page).find("http://example.org/new"), std::string::npos);
    ReadSources();
  }
}

// Every way a page is not rewritten: the message, and the page (or its
// absence) exactly as before.
TEST_F(WriteLinkAreaTest, FailuresLeaveThePageAlone) {
  enum class Setup { None, ReadOnlyPage, ReadOnlyFolder, FailRename, FailWrite, FailRead, NoTree };
  struct Case {
    const char* name;
    std::optional<std::string> page;  // nothing: no file
    bool convertFirst;
    Setup setup;
    std::string error;  // "Can not write " and "Can not open " cases get the path appended
  };
  const std::string good = "<p>x</p>" + kStart + "old" + kEnd + "\r\n";
  const std::string noWrite(kMsgCanNotWrite);
  const Case cases[] = {
      {"missing page", std::nullopt, true, Setup::None, std::string(kMsgFileNotExist)},
      {"no START", "<p>" + kEnd + "</p>", true, Setup::None, std::string(kMsgNoLinkage)},
      {"no START, directory caller", "<p>plain</p>", false, Setup::None,
       std::string(kMsgNoLinkage)},
      {"START without END", "<p>" + kStart + "</p>", true, Setup::None, std::string(kMsgNoLinkage)},
      {"END before START", kEnd + "<p>" + kStart + "</p>", false, Setup::None,
       std::string(kMsgNoLinkage)},
      {"read-only page", good, true, Setup::ReadOnlyPage, noWrite},
      {"folder not writable, new page", std::nullopt, false, Setup::ReadOnlyFolder, noWrite},
      {"interrupted before the rename", good, true, Setup::FailRename, noWrite},
      {"disk full", good, false, Setup::FailWrite, noWrite},
      // A page with markers that cannot be read is not one without them.
      {"page that cannot be read", good, true, Setup::FailRead, std::string(kMsgCanNotOpen)},
      {"page that cannot be read, directory caller", good, false, Setup::FailRead,
       std::string(kMsgCanNotOpen)},
      {"nothing read yet", good, true, Setup::NoTree, std::string(kMsgPleaseSelect)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir folder;
    const std::string path = folder.File("page.html");
    if (c.page) WriteBytes(path, *c.page);
    State fresh;
    State& s = c.setup == Setup::NoTree ? fresh : state;
    test::Recorder seen;
    seen.Attach(s);
    s.output = "new area\r\n";
    s.status = "before";

    std::optional<test::ReplaceFault> fault;
    if (c.setup == Setup::ReadOnlyPage)
      std::filesystem::permissions(path, std::filesystem::perms(0444));
    if (c.setup == Setup::ReadOnlyFolder)
      std::filesystem::permissions(folder.path(), std::filesystem::perms(0555));
    if (c.setup == Setup::FailRename) fault.emplace("rename");
    if (c.setup == Setup::FailWrite) fault.emplace("write");
    if (c.setup == Setup::FailRead) readFaultForTesting = [](int) { return false; };

    const Outcome told = TryWriteLinkArea(s, path, c.convertFirst);
    ShowOutcome(s, told);
    EXPECT_EQ(told.kind(), c.error == noWrite ? OutcomeKind::Failed : OutcomeKind::Refused);
    readFaultForTesting = nullptr;
    fault.reset();
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);

    const std::string expectedError =
        c.error == noWrite ? noWrite + path
        : c.error == kMsgCanNotOpen
            ? c.error + path + "\nThe file can not be read: Input/output error."
            : c.error;
    EXPECT_EQ(seen.errors, std::vector<std::string>{expectedError});
    EXPECT_EQ(std::find(seen.statuses.begin(), seen.statuses.end(), kStatusHtmlFileComplete),
              seen.statuses.end());
    // Refused or failed, the status line says so instead of keeping what
    // the run before this one left there.
    EXPECT_EQ(s.status, kStatusHtmlFileFailed);
    if (c.page)
      EXPECT_EQ(ReadBytes(path), *c.page);
    else
      EXPECT_FALSE(std::filesystem::exists(path));
    // No temporary file is left behind either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              c.page ? 1 : 0);
  }
}

}  // namespace
// The line ends of an LF page's area are set piece by piece as the area is
// converted: wherever the pieces are cut (inside a marker, between CR and
// LF, inside a note), the area comes out as from one piece.
TEST(AreaLineEnds, GivesTheSameAreaWhereverThePiecesAreCut) {
  struct Case {
    const char* what;
    std::string area, expected;
  };
  const std::string from(kCommentFrom), end(kCommentEnd);
  const Case cases[] = {
      {"plain lines", "a\r\nb\r\n", "a\nb\n"},
      {"a note keeps its CR LF", "a\r\n" + from + "x\r\ny" + end + "\r\nb\r\n",
       "a\n" + from + "x\r\ny" + end + "\nb\n"},
      {"a lone CR stays, also last", "a\rb\r\nc\r", "a\rb\nc\r"},
      {"a note never closed keeps the rest", "a\r\n" + from + "x\r\ny\r\n",
       "a\n" + from + "x\r\ny\r\n"},
      {"what only looks like a marker", "<!--FRO\r\n<!--EN\r\n", "<!--FRO\n<!--EN\n"},
      {"notes back to back", from + "1\r\n" + end + from + "2\r\n" + end + "\r\n",
       from + "1\r\n" + end + from + "2\r\n" + end + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string whole;
    AreaLineEnds().Feed(c.area, true, whole);
    EXPECT_EQ(whole, c.expected);
    for (std::size_t first = 0; first <= c.area.size(); ++first)
      for (std::size_t second = first; second <= c.area.size(); ++second) {
        AreaLineEnds lineEnds;
        std::string pieces;
        lineEnds.Feed(c.area.substr(0, first), false, pieces);
        lineEnds.Feed(c.area.substr(first, second - first), false, pieces);
        lineEnds.Feed(c.area.substr(second), true, pieces);
        ASSERT_EQ(pieces, c.expected) << "cut at " << first << " and " << second;
      }
  }
}

// A page read in pieces is cut where the whole page is, wherever the pieces
// end: inside a marker, between a CR and its LF, in the text around the
// area or in the line end behind START.
TEST(AreaSplitter, CutsThePageAsTheWholePageIsCut) {
  struct Case {
    const char* what;
    std::string page;
  };
  const std::string lowerStart = "<!--marlgate link area [start]-->";
  const std::string upperEnd = "<!--MARLGATE LINK AREA [END]-->";
  const Case cases[] = {
      {"CR LF page", "<p>mine</p>\r\n" + kStart + "\r\na\r\nb" + kEnd + "\r\n<p>after</p>\r\n"},
      {"LF page", "<p>mine</p>\n" + kStart + "\na\nb" + kEnd + "\n"},
      {"first line end in the area", "<p>" + kStart + "a\r\nb" + kEnd},
      {"first line end in the tail", "<p>" + kStart + "a" + kEnd + "\n"},
      {"a page of one line", "<p>" + kStart + "a" + kEnd + "</p>"},
      {"a page that starts with a line feed", "\n" + kStart + "a" + kEnd},
      {"an empty area", kStart + kEnd},
      {"an area of a line end alone", kStart + "\r\n" + kEnd},
      {"an area of a CR alone", kStart + "\r" + kEnd},
      {"an area of a line feed alone", kStart + "\n" + kEnd + "\n"},
      {"an area after two line ends", kStart + "\n\n\r\nx" + kEnd},
      {"markers in other letter case", "<p>" + lowerStart + "\r\nx" + upperEnd + "tail\xff"},
      {"what only looks like markers",
       "<!--Marlgate Link Area [STAR" + kStart + "<!--Marlgate Link Area [EN]-->x[" + kEnd + "["},
      {"END ahead of START", kEnd + "<p>" + kStart + "a" + kEnd + "b" + kEnd},
      {"a second START in the area", kStart + "a" + kStart + "b" + kEnd},
      {"no END", "<p>" + kStart + "a" + kEnd.substr(0, kEnd.size() - 1)},
      {"no START", "<p>" + kEnd + "</p>"},
      {"END only ahead of START", kEnd + kStart},
      {"nothing", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string& page = c.page;
    const std::size_t start = FindAreaMarker(page, kLinkAreaStart);
    const std::size_t end = start == std::string::npos
                                ? std::string::npos
                                : FindAreaMarker(page, kLinkAreaEnd, start + kLinkAreaStart.size());
    const std::string_view area = LinkAreaOf(page);
    const std::optional<std::uint64_t> digest =
        area.empty() ? std::nullopt : std::optional(LinkAreaDigest(area));
    for (std::size_t first = 0; first <= page.size(); ++first)
      for (std::size_t second = first; second <= page.size(); ++second) {
        AreaSplitter split;
        split.Feed(std::string_view(page).substr(0, first));
        split.Feed(std::string_view(page).substr(first, second - first));
        split.Feed(std::string_view(page).substr(second));
        const std::string cuts =
            "cut at " + std::to_string(first) + " and " + std::to_string(second);
        ASSERT_EQ(split.Finish(), end != std::string::npos) << cuts;
        if (end == std::string::npos) continue;
        ASSERT_EQ(split.Head(), page.substr(0, start)) << cuts;
        ASSERT_EQ(split.Tail(), page.substr(end)) << cuts;
        ASSERT_EQ(split.LineEnd(), PageLineEnd(page)) << cuts;
        ASSERT_EQ(split.AreaDigest(), digest) << cuts;
      }
  }
}

// A tree whose link area takes several of the pieces a page is written in.
void ReadLargeSource(State& state, std::string_view lastTitle, std::size_t links = 30000) {
  test::TreeBuilder tree(state);
  const std::string folder = tree.Folder("Many");
  for (std::size_t i = 0; i + 1 < links; ++i)
    tree.Link("https://many.example/page/" + std::to_string(i), "Page number " + std::to_string(i),
              folder);
  tree.Link("https://many.example/last", lastTitle, folder);
  tree.Finish();
}

std::size_t FilesIn(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// A page is read in pieces of kFileReadPiece: text around its area larger
// than a piece, and markers cut by the end of a piece, keep every byte, the
// note typed in the area comes back, and the page written once stays as it
// is on the next run.
TEST_F(WriteLinkAreaTest, APageReadInPiecesKeepsTheTextAroundItsArea) {
  struct Case {
    const char* what;
    std::size_t headSize;  // of the text before START, at least that of its line
    std::size_t tailSize;  // of the text behind END
    std::string lineEnd;
  };
  const std::string area = "<!--LINK ITEM--><A HREF=\"http://example.org/a\">Alpha</A>\r\n<P>\r\n" +
                           std::string(kCommentFrom) + "typed\r\nnote" + std::string(kCommentEnd) +
                           "\r\n";
  const Case cases[] = {
      {"text before the area larger than a piece", 3 * kFileReadPiece + 17, 40, "\r\n"},
      {"text before the area larger than is kept of it", kLargestHeadKept + kFileReadPiece, 40,
       "\r\n"},
      {"START cut by the end of a piece", kFileReadPiece - kStart.size() / 2, 40, "\r\n"},
      {"line end behind START cut by the end of a piece", kFileReadPiece - kStart.size() - 1, 40,
       "\r\n"},
      {"END cut by the end of a piece",
       kFileReadPiece - kStart.size() - 2 - area.size() - kEnd.size() / 2, 40, "\r\n"},
      {"text behind the area larger than a piece", 30, 2 * kFileReadPiece + 5, "\r\n"},
      {"LF page whose first line ends after a piece", kFileReadPiece + 3, kFileReadPiece, "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir folder;
    const std::string page = folder.File("large-around.html");
    // Text as typed by hand, with bytes that are not UTF-8, one line.
    const auto text = [](std::size_t size, char letter) {
      std::string made = "<p>\xe9\xff ";
      while (made.size() < size) made += letter;
      made.resize(size);
      return made;
    };
    const std::string head = text(c.headSize - c.lineEnd.size(), 'h') + c.lineEnd;
    const std::string tail = c.lineEnd + text(c.tailSize, 't') + c.lineEnd;
    const std::string original = head + kStart + c.lineEnd + area + kEnd + tail;
    WriteBytes(page, original);

    EXPECT_EQ(TryWriteLinkArea(state, page, true).kind(), OutcomeKind::Done);
    const std::string written = ReadBytes(page);
    ConvertTree(state);  // with the notes the run took
    EXPECT_TRUE(written == *ReplaceLinkArea(original, state.output));
    EXPECT_EQ(written.rfind(head + kStart, 0), 0u);
    EXPECT_TRUE(written.ends_with(kEnd + tail));
    EXPECT_NE(written.find(std::string(kCommentFrom) + "typed\r\nnote"), std::string::npos);

    Backdate(page);
    const Version once = VersionOf(page);
    EXPECT_EQ(TryWriteLinkArea(state, page, true).kind(), OutcomeKind::Unchanged);
    EXPECT_EQ(VersionOf(page), once);
    EXPECT_TRUE(ReadBytes(page) == written);
    EXPECT_TRUE(recorder.errors.empty());
  }
}

// A page is written piece by piece while its area is converted, compared
// with what it holds on the way: it gets the bytes the whole area would give
// it, whether saved with CR LF or LF, renamed over or written in place (a
// page with a second name); an unchanged page is left as it is, and a change
// in its last link is found and written.
TEST_F(WriteLinkAreaTest, ALargeAreaIsWrittenPieceByPiece) {
  struct Case {
    const char* what;
    std::string lineEnd;
    bool secondName;
  };
  const Case cases[] = {
      {"CR LF page", "\r\n", false},
      {"LF page", "\n", false},
      {"page with a second name, written in place", "\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir folder;
    const std::string page = folder.File("large.html");
    const std::string other = folder.File("other-name.html");
    const std::string before = "<p>mine</p>" + c.lineEnd + kStart + c.lineEnd + "old" + kEnd +
                               c.lineEnd + "<p>after</p>" + c.lineEnd;
    WriteBytes(page, before);
    if (c.secondName) std::filesystem::create_hard_link(page, other);
    const std::size_t files = FilesIn(folder.path());
    // What the page must hold: the area converted whole, spliced in.
    const auto expected = [&](const std::string& current) {
      ConvertTree(state);
      EXPECT_GT(state.output.size(), 3 * kOutputPiece);
      return *ReplaceLinkArea(current, state.output);
    };

    ReadLargeSource(state, "The last page");
    EXPECT_EQ(TryWriteLinkArea(state, page, true).kind(), OutcomeKind::Done);
    const std::string written = ReadBytes(page);
    // Compared without a listing of the differences, which would take
    // minutes for texts of megabytes.
    EXPECT_TRUE(written == expected(before));
    if (c.secondName) {
      EXPECT_TRUE(ReadBytes(other) == written);
    }
    EXPECT_EQ(FilesIn(folder.path()), files);

    Backdate(page);
    const Version unchanged = VersionOf(page);
    EXPECT_EQ(TryWriteLinkArea(state, page, true).kind(), OutcomeKind::Unchanged);
    EXPECT_EQ(VersionOf(page), unchanged);

    ReadLargeSource(state, "The last page, renamed");
    EXPECT_EQ(TryWriteLinkArea(state, page, true).kind(), OutcomeKind::Done);
    EXPECT_FALSE(VersionOf(page) == unchanged);
    EXPECT_TRUE(ReadBytes(page) == expected(written));
    EXPECT_EQ(FilesIn(folder.path()), files);
    EXPECT_TRUE(recorder.errors.empty());
  }
  ReadSources();
}

// A write that stops midway, because a piece cannot be written (a full
// disk) or the conversion passes its size bound, leaves the page as it was
// and nothing beside it; the next run writes it.
TEST_F(WriteLinkAreaTest, AWriteStoppedMidwayLeavesThePageAsItWas) {
  enum class Stop { PieceFails, SizeBound };
  struct Case {
    const char* what;
    Stop stop;
    bool secondName;
  };
  const Case cases[] = {
      {"second piece not written", Stop::PieceFails, false},
      {"second piece not written, page written in place", Stop::PieceFails, true},
      {"size bound passed", Stop::SizeBound, false},
      {"size bound passed, page written in place", Stop::SizeBound, true},
  };
  ReadLargeSource(state, "The last page");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir folder;
    const std::string page = folder.File("large.html");
    const std::string before = "<p>mine</p>\r\n" + kStart + "\r\nold" + kEnd + "\r\n";
    WriteBytes(page, before);
    if (c.secondName) std::filesystem::create_hard_link(page, folder.File("other-name.html"));
    const std::size_t files = FilesIn(folder.path());
    recorder.errors.clear();

    int pieces = 0;
    if (c.stop == Stop::PieceFails)
      replaceFileFaultForTesting = [&](std::string_view stage) {
        return stage != "piece" || ++pieces < 2;
      };
    if (c.stop == Stop::SizeBound) {
      outputLimitForTesting = 2 * kOutputPiece;
      EXPECT_THROW(WriteLinkArea(state, page, true), OutputTooLarge);
    } else {
      WriteLinkArea(state, page, true);
      EXPECT_EQ(pieces, 2);
      EXPECT_EQ(recorder.errors, std::vector<std::string>{std::string(kMsgCanNotWrite) + page});
      EXPECT_EQ(state.status, kStatusHtmlFileFailed);
    }
    replaceFileFaultForTesting = nullptr;
    outputLimitForTesting = 0;
    EXPECT_EQ(ReadBytes(page), before);
    EXPECT_EQ(FilesIn(folder.path()), files);

    EXPECT_EQ(TryWriteLinkArea(state, page, true).kind(), OutcomeKind::Done);
    EXPECT_NE(ReadBytes(page).find("The last page"), std::string::npos);
  }
  ReadSources();
}

// The pieces of a large area go into the page's new file while the next
// ones are converted. A write that fails at any of them, with more pieces
// waiting behind it or as the last one, is reported once the page is
// finished, nothing after it is written, and the page and its folder stay
// as they were.
TEST_F(WriteLinkAreaTest, AWriteFailingAtAnyPieceLeavesThePageAsItWas) {
  ReadLargeSource(state, "The last page", 120000);
  const std::string before = "<p>mine</p>\r\n" + kStart + "\r\nold" + kEnd + "\r\n";
  int all = 0;  // the pieces written for the whole page
  {
    test::TempDir folder;
    const std::string page = folder.File("large.html");
    WriteBytes(page, before);
    replaceFileFaultForTesting = [&](std::string_view stage) {
      all += stage == "piece";
      return true;
    };
    EXPECT_EQ(TryWriteLinkArea(state, page, true).kind(), OutcomeKind::Done);
    replaceFileFaultForTesting = nullptr;
  }
  ASSERT_GT(all, 8);
  struct Case {
    const char* what;
    int failing;
    bool secondName;
  };
  const Case cases[] = {
      {"third piece", 3, false},
      {"a piece in the middle", all / 2, false},
      {"last piece", all, false},
      {"a piece in the middle, page written in place", all / 2, true},
      {"last piece, page written in place", all, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir folder;
    const std::string page = folder.File("large.html");
    WriteBytes(page, before);
    if (c.secondName) std::filesystem::create_hard_link(page, folder.File("other-name.html"));
    const std::size_t files = FilesIn(folder.path());
    recorder.errors.clear();

    int pieces = 0;
    replaceFileFaultForTesting = [&](std::string_view stage) {
      return stage != "piece" || ++pieces != c.failing;
    };
    WriteLinkArea(state, page, true);
    replaceFileFaultForTesting = nullptr;
    EXPECT_EQ(pieces, c.failing);
    EXPECT_EQ(recorder.errors, std::vector<std::string>{std::string(kMsgCanNotWrite) + page});
    EXPECT_EQ(state.status, kStatusHtmlFileFailed);
    EXPECT_TRUE(ReadBytes(page) == before);
    EXPECT_EQ(FilesIn(folder.path()), files);
  }
  ReadSources();
}

}  // namespace marlgate
