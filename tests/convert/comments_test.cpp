/*
 * Checks how a page of links is cut into comments that are stored under their links' addresses.
 * Most tests build a page with Link or MarkdownLink, load it into a State from text or through a
 * file, and look the comments up again by address; a Recorder attached before the load gathers the
 * status lines and yields. The result for a text given whole serves as the yardstick for the same
 * text read or handed over in pieces. readFaultForTesting is shared by the whole process, so the
 * test that sets it clears it before the next load.
 */
#include "convert/comments.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/constants.h"
#include "io/file_reading.h"
#include "support/test_support.h"

namespace marlgate {
namespace {

// A link as the built-in default definition writes it, with a comment typed in.
std::string Link(std::string_view url, std::string_view comment) {
  // The comment lands between <!--FROM--> and <!--END--> unescaped, so a test can put markup, line
  // ends or broken bytes there. The leading tab stands before the link marker and so belongs to
  // the piece of the link before it.
  std::string out = "\t<!--LINK ITEM--><LI><A HREF=\"";
  out.append(url).append("\">title</A>\r\n\t\t<P>\r\n\t\t<!--FROM-->");
  out.append(comment).append("<!--END-->\r\n\t\t</P>\r\n");
  return out;
}

// A link as the "Markdown" definition writes it, with a note typed in.
std::string MarkdownLink(std::string_view url, std::string_view note) {
  // The address stands in (<...>) and the item has no HREF and no </A> of its own, so these items
  // reach their address and comment by another way than those of Link.
  std::string out = "<!--LINK ITEM-->\r\n- [title](<";
  out.append(url).append(">)  \r\n  <span><!--FROM-->");
  out.append(note).append("<!--END--></span>");
  return out;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// Each case loads one page into a fresh State, so what one page stores cannot hide a fault in the
// next.
TEST(LoadComments, CutsPagesIntoComments) {
  // `expected` holds what the store must contain afterwards, not an entry for every link: an
  // address that comes twice is listed once, with its first comment.
  struct Case {
    std::string what, text;
    Entries expected;
  };
  const Case cases[] = {
      {"no link marker", "<HTML><A HREF=\"http://a/\">a</A><!--FROM-->x<!--END-->", {}},
      {"untouched", Link("http://a/", "Comment Area"), {{"http://a/", "Comment Area"}}},
      {"several lines and markup",
       Link("http://a/", "one\r\n<B>two</B> &amp;\r\n\tthree"),
       {{"http://a/", "one\r\n<B>two</B> &amp;\r\n\tthree"}}},
      {"emptied", Link("http://a/", ""), {{"http://a/", ""}}},
      {"same URL twice",
       Link("http://a/", "first") + Link("http://a/", "second"),
       {{"http://a/", "first"}}},
      {"URLs differing in case",
       Link("http://A/x", "upper") + Link("http://a/X", "lower"),
       {{"http://a/x", "upper"}}},
      {"other schemes and capitals",
       Link("ftp://a/", "1") + Link("HTTP://b/", "2") + Link("Https://c/", "3") +
           Link("file:///home/u/a%20b.html", "4") + Link("mailto:u@example.org", "5") +
           Link("javascript:alert(%22x%22)", "6") + Link("place:sort=8", "7") +
           Link("view-source:http://d/", "8"),
       {{"ftp://a/", "1"},
        {"HTTP://b/", "2"},
        {"Https://c/", "3"},
        {"file:///home/u/a%20b.html", "4"},
        {"mailto:u@example.org", "5"},
        {"javascript:alert(%22x%22)", "6"},
        {"place:sort=8", "7"},
        {"view-source:http://d/", "8"}}},
      {"secure link holding a plain one",
       Link("https://a/?next=http://b/", "s"),
       {{"https://a/?next=http://b/", "s"}}},
      {"plain link holding a secure one",
       Link("http://a/?next=https://b/", "p"),
       {{"http://a/?next=https://b/", "p"}}},
      {"comment start deleted",
       "<!--LINK ITEM-->x<A HREF=\"http://a/\">t</A>\r\nkept text<!--END-->rest",
       {{"http://a/", "\nkept text"}}},
      {"comment end deleted, middle piece",
       "<!--LINK ITEM-->x<A HREF=\"http://a/\">t</A> <!--FROM-->runs on" + Link("http://b/", "b"),
       {{"http://a/", "runs on\t<"}, {"http://b/", "b"}}},
      {"comment end deleted, last piece",
       "<!--LINK ITEM-->x<A HREF=\"http://a/\">t</A> <!--FROM-->to the end\r\n</BODY>",
       {{"http://a/", "to the end\r\n</BODY>"}}},
      {"text before the first marker",
       "<A HREF=\"http://before/\">b</A> <!--FROM-->no<!--END-->" + Link("http://a/", "a"),
       {{"http://a/", "a"}}},
      {"piece without an anchor end", "<!--LINK ITEM-->x<A HREF=\"http://a/\">t<!--FROM-->c", {}},
      {"anchor end in any case",
       "<!--LINK ITEM-->x<a href=\"http://a/\">t</a> <!--FROM-->c",
       {{"http://a/", "c"}}},
      {"unquoted address",
       "<!--LINK ITEM-->x<A HREF=http://a/>t</A> <!--FROM-->c",
       {{"http://a/", "c"}}},
      {"unquoted address and blank",
       "<!--LINK ITEM-->x<A HREF=http://a/ TARGET=x>t</A> c",
       {{"http://a/", "c"}}},
      {"single-quoted address",
       "<!--LINK ITEM-->x<A HREF='http://a/'>t</A> c",
       {{"http://a/", "c"}}},
      {"characters, not bytes",
       "<!--LINK ITEM-->é<A HREF=\"http://a/\">t</A>éxyz<!--END-->",
       {{"http://a/", "xyz"}}},
      {"\"http\" without a scheme before the address",
       "<!--LINK ITEM-->x httpd http:/ <A HREF=\"https://a/\">t</A> c",
       {{"https://a/", "c"}}},
      {"look-alike markers",
       "<!--LINK ITEMS->x<A HREF=\"http://a/\">t</A> a <!--LINK ITEM->x<A HREF=\"http://b/\">t</A>",
       {}},
      {"bytes that are not UTF-8 kept",
       Link("http://a/", "\xff\xfe ok"),
       {{"http://a/", "\xff\xfe ok"}}},
      {"Markdown items",
       MarkdownLink("https://a/x?y=(1)", "one") + MarkdownLink("http://b/", "") +
           MarkdownLink("place:sort=8", "two\r\n  lines"),
       {{"https://a/x?y=(1)", "one"}, {"http://b/", ""}, {"place:sort=8", "two\r\n  lines"}}},
      {"Markdown item whose note holds a link",
       MarkdownLink("http://a/", "see <a href=\"http://other/\">this</a>") +
           MarkdownLink("http://b/", "<A HREF=\"http://c/\">c</A>"),
       {{"http://a/", "see <a href=\"http://other/\">this</a>"},
        {"http://b/", "<A HREF=\"http://c/\">c</A>"}}},
      {"Markdown address empty", "<!--LINK ITEM-->\r\n- [t](<>) <!--FROM-->c<!--END-->", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    State state;
    LoadCommentsFromText(state, c.text);
    // The size is needed beside the lookups: they show only that the expected entries are there,
    // while an entry too many shows up in the count alone.
    EXPECT_EQ(state.comments.Size(), c.expected.size());
    for (const auto& [url, comment] : c.expected) EXPECT_EQ(state.comments.Find(url), comment);
  }
}

// The address of a link is its first HREF value, as the page writes it.
TEST(LoadComments, TakesTheFirstHrefValueAsTheAddress) {
  // An empty optional means that the link has no usable address and nothing may be stored for it,
  // which is different from storing an empty comment.
  struct Case {
    std::string what, anchor;  // between the link marker and "</A>"
    std::optional<std::string> address;
  };
  const Case cases[] = {
      {"other attributes first", "<A TARGET=\"_top\" HREF=\"ftp://a/\">t", "ftp://a/"},
      {"lower case, blanks around the sign", "<a class=x href = \"ftp://a/\">t", "ftp://a/"},
      {"unquoted", "<A HREF=ftp://a/>t", "ftp://a/"},
      {"unquoted, then a blank", "<A HREF=ftp://a/ TARGET=x>t", "ftp://a/"},
      {"single quotes", "<A HREF='ftp://a/\"x'>t", "ftp://a/\"x"},
      {"character references as written", "<A HREF=\"http://a/?x=1&amp;y=2\">t",
       "http://a/?x=1&amp;y=2"},
      {"the first of two", "<A HREF=\"ftp://1/\">t</B><A HREF=\"ftp://2/\">", "ftp://1/"},
      {"HREF in another attribute's value", "<A TITLE=\"href=ftp://no/\" HREF=\"ftp://a/\">t",
       "ftp://a/"},
      {"a tag right behind the marker", "<A HREF=\"mailto:u@h\">t", "mailto:u@h"},
      {"a quote never closed", "<A HREF=\"ftp://a/ TARGET=x>t", "ftp://a/"},
      {"no HREF: the first web address", "<LI>see http://a/ or ftp://b/", "http://a/"},
      {"no HREF and no web address", "<LI>ftp://b/", std::nullopt},
      {"an empty HREF", "<A HREF=\"\">t http://a/", std::nullopt},
      {"text that only looks like an attribute", "<LI>HREF=\"ftp://b/\" http://a/", "http://a/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    State state;
    LoadCommentsFromText(state, "<!--LINK ITEM-->" + c.anchor + "</A> <!--FROM-->c<!--END-->");
    // This stops the test at a wrong count, before the lookup, which is made only where an address
    // is expected.
    ASSERT_EQ(state.comments.Size(), c.address ? 1u : 0u);
    if (c.address) {
      EXPECT_EQ(state.comments.Find(*c.address), "c");
    }
  }
}

TEST(LoadComments, ReportsEachAddressThenCompletion) {
  State state;
  state.comments.AddIfAbsent("http://b/", "loaded earlier");
  test::Recorder recorder;
  recorder.Attach(state);

  // The middle item has an anchor end but no address, so it must add neither a status nor a yield.
  LoadCommentsFromText(state, Link("http://a/", "a") + "<!--LINK ITEM--><LI>no address</A> x" +
                                  Link("http://b/", "new"));
  EXPECT_EQ(recorder.statuses,
            (std::vector<std::string>{"[Loading Comment] http://a/", "[Loading Comment] http://b/",
                                      "Loading Comment Complete."}));
  // Two links with an address and the completion make three yields, one for each status.
  EXPECT_EQ(recorder.yields, 3);
  EXPECT_EQ(state.comments.Find("http://b/"), "loaded earlier");
}

TEST(LoadComments, FindsMarkersAtEveryPlaceUpToTheEnd) {
  // Every offset of a marker from the start and from the end of the text.
  for (std::size_t pad = 0; pad < 40; ++pad) {
    SCOPED_TRACE(pad);
    // Each "<" of the padding looks like the start of a marker. One step of `pad` moves the first
    // marker by one byte and the second by two, so the two pass through different alignments. The
    // last link ends right at </A>, the end of the text, and must still be stored, with an empty
    // comment.
    const std::string text = std::string(pad, '<') + Link("http://a/", "a") +
                             std::string(pad, '>') + "<!--LINK ITEM-->x<A HREF=http://b/>t</A>";
    State state;
    LoadCommentsFromText(state, text);
    EXPECT_EQ(state.comments.Size(), 2u);
    EXPECT_EQ(state.comments.Find("http://a/"), "a");
    EXPECT_EQ(state.comments.Find("http://b/"), "");
  }
}

TEST(LoadComments, LongPagesKeepEveryCommentAndTheOrderOfTheStatusLines) {
  // Links 4000 to 4999 reuse the addresses of links 0 to 999. All 5000 get a status, but only 4000
  // comments are stored, and "comment 4000" must not replace "comment 0". The lookups below use
  // capitals to show that case is ignored at this size too.
  constexpr std::size_t kLinks = 5000;
  std::string page;
  std::vector<std::string> expectedStatuses;
  for (std::size_t i = 0; i < kLinks; ++i) {
    const std::string url = "http://host/" + std::to_string(i % 4000);  // the last 1000 repeat
    page += Link(url, "comment " + std::to_string(i));
    expectedStatuses.push_back("[Loading Comment] " + url);
  }
  expectedStatuses.push_back("Loading Comment Complete.");
  State state;
  test::Recorder recorder;
  recorder.Attach(state);

  LoadCommentsFromText(state, page);
  EXPECT_EQ(recorder.statuses, expectedStatuses);
  ASSERT_EQ(state.comments.Size(), 4000u);
  for (std::size_t i = 0; i < 4000; ++i)
    ASSERT_EQ(state.comments.Find("HTTP://HOST/" + std::to_string(i)),
              "comment " + std::to_string(i));
}

// Without a status line the comments' statuses are not built as they come;
// the status a load leaves is the same whatever the front end shows, whether
// the load ends or fails half-way (the last address then lies in a buffer of
// the page that is reused).
TEST(LoadComments, WithOrWithoutAStatusLineALoadLeavesTheSameStatus) {
  std::string page;
  std::vector<std::string> statuses;  // of every comment, in order
  // The page is at least three read pieces long, so a load that fails after its first piece has
  // links both behind it and still ahead.
  for (int i = 0; page.size() < 3 * kFileReadPiece; ++i) {
    const std::string url = "http://host/" + std::to_string(i);
    page += Link(url, "comment " + std::to_string(i));
    statuses.push_back(std::string(kStatusLoadingComment) + url);
  }
  test::TempDir dir;
  const std::string path = dir.File("page.html");
  test::WriteBytes(path, page);

  // `statusLine` and `yield` say which hooks are set. They are separate from `showEvery` because a
  // front end may count comments without showing any status.
  struct FrontEnd {
    const char* name;
    bool statusLine, yield;
    int showEvery;  // of the comments told to commentLoaded, each n-th is shown; 0: no hook
  };
  // 1 << 30 is far above the number of comments on the page, so the hook is told of each one but
  // never asks for it to be shown.
  const FrontEnd frontEnds[] = {
      {"headless", false, false, 0},         {"every_comment_shown", true, true, 0},
      {"status_line_alone", true, false, 0}, {"none_shown", true, true, 1 << 30},
      {"every_third_shown", true, true, 3},  {"counted_without_a_status_line", false, false, 1},
  };
  enum class Load { Text, File, FileFailingAfterItsFirstPiece };
  // `status` is what the State holds at the end, `shown` what the front end was handed on the way,
  // and `told` the number of calls to commentLoaded.
  struct Seen {
    std::string status;
    std::vector<std::string> shown;
    int told = 0;
  };
  // Runs one load in a State of its own and returns what could be seen of it. The hooks write into
  // `seen` by reference, so it is declared before the State that holds them.
  const auto load = [&](const FrontEnd& frontEnd, Load how) {
    Seen seen;
    State state;
    if (frontEnd.statusLine)
      state.ui.statusChanged = [&](std::string_view text) { seen.shown.emplace_back(text); };
    if (frontEnd.yield) state.ui.yield = [] {};
    // The answer decides whether this comment's status is shown. The count goes up first, so with
    // 3 the third, sixth and ninth comments are shown, not the first.
    if (frontEnd.showEvery > 0)
      state.ui.commentLoaded = [&] { return ++seen.told % frontEnd.showEvery == 0; };
    // The hook answers true while the file position is still before the end of the first piece, so
    // the first read goes through and a later one fails.
    if (how == Load::FileFailingAfterItsFirstPiece)
      readFaultForTesting = [](int fd) { return ::lseek(fd, 0, SEEK_CUR) < off_t{kFileReadPiece}; };
    if (how == Load::Text)
      LoadCommentsFromText(state, page);
    else
      LoadComments(state, path);
    // The hook is global, so leaving it set would make the following loads fail as well.
    readFaultForTesting = nullptr;
    seen.status = state.status;
    return seen;
  };

  // The front end that shows every comment gives the reference status for a load cut short. The
  // two checks below make sure that the failure came after some comment and before the last one;
  // otherwise the comparisons in the loop would prove nothing.
  const std::string cutOff = load(frontEnds[1], Load::FileFailingAfterItsFirstPiece).status;
  ASSERT_TRUE(cutOff.starts_with(kStatusLoadingComment)) << cutOff;
  ASSERT_NE(cutOff, statuses.back());
  for (const FrontEnd& frontEnd : frontEnds) {
    SCOPED_TRACE(frontEnd.name);
    EXPECT_EQ(load(frontEnd, Load::Text).status, kStatusLoadingCommentComplete);
    EXPECT_EQ(load(frontEnd, Load::File).status, kStatusLoadingCommentComplete);
    const Seen failed = load(frontEnd, Load::FileFailingAfterItsFirstPiece);
    EXPECT_EQ(failed.status, cutOff);
    // With comments held back, the address at which the load broke off may never have been shown,
    // yet it has to reach the status line as the last text. With "none_shown" it is the only text
    // there.
    if (frontEnd.statusLine && frontEnd.showEvery > 1) {
      EXPECT_EQ(failed.shown.back(), cutOff);
    }

    // A page given whole: exactly the comments shown get a status built.
    const Seen whole = load(frontEnd, Load::Text);
    std::vector<std::string> expected;
    if (frontEnd.statusLine) {
      // i + 1 matches the hook's count, which starts at one. With showEvery 0 there is no hook to
      // hold anything back, so every status is expected.
      for (std::size_t i = 0; i < statuses.size(); ++i)
        if (frontEnd.showEvery == 0 || (i + 1) % frontEnd.showEvery == 0)
          expected.push_back(statuses[i]);
      // The completion goes to the status line without asking commentLoaded, so it is expected
      // even where no comment was shown.
      expected.emplace_back(kStatusLoadingCommentComplete);
    }
    EXPECT_EQ(whole.shown, expected);
    // Every comment is told, shown or not.
    EXPECT_EQ(whole.told, frontEnd.showEvery > 0 ? static_cast<int>(statuses.size()) : 0);
  }
}

TEST(LoadComments, MissingFileChangesNothing) {
  test::TempDir dir;
  State state;
  state.comments.AddIfAbsent("http://a/", "a");
  // Set before the recorder is attached, so this status cannot be among those that the check for
  // no statuses sees.
  SetStatus(state, "before");
  test::Recorder recorder;
  recorder.Attach(state);

  LoadComments(state, dir.File("missing.html"));
  // A directory is a path that exists but cannot be read as a page; it must leave as little trace
  // as a path with no file.
  LoadComments(state, dir.path().string());
  EXPECT_EQ(state.status, "before");
  EXPECT_TRUE(recorder.statuses.empty());
  EXPECT_EQ(recorder.yields, 0);
  EXPECT_EQ(state.comments.Size(), 1u);
}

TEST(LoadComments, FirstFileLoadedWinsAndMarkerlessFileCompletes) {
  test::TempDir dir;
  test::WriteBytes(dir.path() / "a.html", Link("http://u/", "from a"));
  test::WriteBytes(dir.path() / "b.html", Link("http://u/", "from b") + Link("http://v/", "v"));
  test::WriteBytes(dir.path() / "plain.html", "<HTML></HTML>\r\n");
  State state;
  LoadComments(state, dir.File("a.html"));
  LoadComments(state, dir.File("b.html"));
  EXPECT_EQ(state.comments.Find("http://u/"), "from a");
  EXPECT_EQ(state.comments.Find("http://v/"), "v");

  // The loads above already left the completion status. Without this reset the check below would
  // pass even if a page without markers set no status at all.
  SetStatus(state, "before");
  LoadComments(state, dir.File("plain.html"));
  EXPECT_EQ(state.status, kStatusLoadingCommentComplete);
  EXPECT_EQ(state.comments.Size(), 2u);
}

// LoadComments reads a page in pieces: a link cut by a piece's end, at any
// byte, gives what the whole text gives, in the same order.
TEST(LoadComments, APageReadInPiecesGivesWhatItsWholeTextGives) {
  struct Shape {
    std::string what, links;
  };
  // Two and a half pieces of comment make sure that at least one whole piece holds neither the
  // start nor the end of it. The marker at the very end of the page has no link behind it.
  const Shape shapes[] = {
      {"links", Link("http://a/\xE6\x97\xA5", "note a") + Link("http://b/", "b") +
                    MarkdownLink("http://m/", "markdown")},
      {"a character of three bytes behind the marker",
       "<!--LINK ITEM-->\xE6\x97\xA5<a href=\"http://j/\">t</a><!--FROM-->j<!--END-->" +
           Link("http://k/", "k")},
      {"a comment longer than a piece",
       Link("http://long/", std::string(kFileReadPiece * 5 / 2, 'x')) + Link("http://c/", "c")},
      {"a marker at the end of the page", Link("http://d/", "d") + "<!--LINK ITEM-->"},
      {"no marker", "<A HREF=\"http://none/\">none</A><!--FROM-->none<!--END-->"},
  };
  // The offset is how many bytes of `links` fall into the first piece. The marker is 16 bytes
  // long, so for the shape that starts with it, 15 cuts off its last byte, 16 ends right behind
  // it, and 17 and 18 cut the three-byte character that follows.
  const std::size_t offsets[] = {0,  1,  2,  3,  4,  5,  8,  12, 15, 16,  17,  18,  19,
                                 20, 21, 24, 30, 40, 50, 70, 90, 91, 100, 130, 250, 1000};
  test::TempDir dir;
  for (const Shape& shape : shapes) {
    for (const std::size_t offset : offsets) {
      SCOPED_TRACE(shape.what + ", " + std::to_string(offset) + " bytes before a piece's end");
      // A link, then filler of many "<" up to `offset` bytes before the
      // first piece's end.
      std::string page = Link("http://first/", "first");
      while (page.size() + 16 < kFileReadPiece - offset) page += "<P>filler</P>\r\n";
      // A filler line has 15 bytes and is added only while more than 16 are wanting, so the loop
      // cannot overshoot, and the blanks bring the page to the exact byte.
      page.append(kFileReadPiece - offset - page.size(), ' ');
      page += shape.links;
      test::WriteBytes(dir.path() / "page.html", page);

      State whole, pieces;
      test::Recorder wholeSeen, piecesSeen;
      wholeSeen.Attach(whole);
      piecesSeen.Attach(pieces);
      LoadCommentsFromText(whole, page);
      LoadComments(pieces, dir.File("page.html"));
      // The status lines carry the addresses in order, so this comparison covers the order of the
      // links, which the lookups below cannot show.
      ASSERT_EQ(piecesSeen.statuses, wholeSeen.statuses);
      ASSERT_EQ(pieces.comments.Size(), whole.comments.Size());
      ForEachPageNote(page, [&](std::string_view url, std::string_view) {
        EXPECT_EQ(pieces.comments.Find(url), whole.comments.Find(url)) << url;
      });
    }
  }
}

// The links and comments ForEachPageNote gives for a text handed over in
// pieces of these sizes, in order: the last size repeats to the end.
Entries NotesOfPieces(std::string_view text, const std::vector<std::size_t>& sizes) {
  Entries seen;
  // Both views are copied inside the callback, since they may point into a buffer that is reused
  // for later pieces.
  PageNotesOfPieces pieces([&seen](std::string_view url, std::string_view comment) {
    seen.emplace_back(std::string(url), std::string(comment));
  });
  std::size_t at = 0;
  for (std::size_t i = 0; at < text.size(); ++i) {
    // `sizes` must not be empty, and its last size must not be zero, or the loop would never end.
    // For {5, 100} the first piece has 5 bytes and each later one up to 100; substr shortens the
    // last one.
    const std::size_t size = sizes[std::min(i, sizes.size() - 1)];
    pieces.Add(text.substr(at, size));
    at += size;
  }
  // A comment without an end marker runs to the end of the text, so the last link may be complete
  // only once it is known that nothing more follows.
  pieces.End();
  return seen;
}

TEST(PageNotesOfPieces, GivesWhatTheWholeTextGivesWhereverItIsCut) {
  // The text puts the awkward places side by side: a marker right behind another, one at the very
  // end, a run of "<" before a link, and a three-byte character directly behind a marker.
  const std::string text =
      "<HTML><BODY>\r\n" + Link("http://a/\xE6\x97\xA5", "note a") + Link("http://b/", "") +
      MarkdownLink("http://m/", "markdown [x](<http://inner/>)") +
      "<!--LINK ITEM-->\xE6\x97\xA5<a href=\"http://j/\">t</a><!--FROM-->j<!--END-->" +
      std::string(40, '<') + Link("http://a/", "again") + "<!--LINK ITEM-->" +
      "<!--LINK ITEM-->x<A HREF=http://c/>t</A>" + Link("http://d/", "Comment Area") +
      "</BODY></HTML>\r\n<!--LINK ITEM-->";
  Entries whole;
  ForEachPageNote(text, [&whole](std::string_view url, std::string_view comment) {
    whole.emplace_back(std::string(url), std::string(comment));
  });
  // Without this floor, a search that finds nothing would pass the comparisons below, empty
  // against empty.
  ASSERT_GE(whole.size(), 6u);
  // Size 1 splits every marker and character at each byte, 15 to 17 lie around the length of the
  // marker, and 4096 is more than the text, which then comes as a single piece.
  for (const std::size_t size : {1, 2, 3, 7, 15, 16, 17, 40, 101, 4096}) {
    SCOPED_TRACE("pieces of " + std::to_string(size));
    EXPECT_EQ(NotesOfPieces(text, {size}), whole);
  }
  // Both ends are included: a cut at 0 hands over an empty piece first, and a cut at the text's
  // length gives the whole text as one piece.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    ASSERT_EQ(NotesOfPieces(text, {cut, text.size()}), whole);
  }
  // For an empty text the loop in NotesOfPieces never runs, so this is End without any Add before
  // it.
  EXPECT_EQ(NotesOfPieces("", {1}), Entries{});
  EXPECT_EQ(NotesOfPieces("no marker at all", {3}), Entries{});
}

TEST(LoadComments, LargePageLosesNothing) {
  // The addresses are all different, so the count must equal the number of links exactly; the
  // lookups of the first and the last then show that comments still belong to their own addresses.
  constexpr int kLinks = 100'000;
  std::string page = "<HTML><BODY>\r\n";
  for (int i = 0; i < kLinks; ++i)
    page += Link("http://example.com/" + std::to_string(i), "note " + std::to_string(i));
  page += "</BODY></HTML>\r\n";
  State state;
  LoadCommentsFromText(state, page);
  ASSERT_EQ(state.comments.Size(), std::size_t{kLinks});
  EXPECT_EQ(state.comments.Find("http://example.com/0"), "note 0");
  EXPECT_EQ(state.comments.Find("http://example.com/99999"), "note 99999");
}

}  // namespace
}  // namespace marlgate
