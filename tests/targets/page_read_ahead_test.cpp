#include "targets/page_read_ahead.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "convert/comments.h"
#include "core/constants.h"
#include "io/file_reading.h"
#include "target_test_support.h"
#include "targets/link_area.h"

namespace marlgate {
namespace {

using test::ReadBytes;
using test::WriteBytes;

const std::string kStart(kLinkAreaStart);
const std::string kEnd(kLinkAreaEnd);

void ReadSource(State& state) {
  test::TreeBuilder tree(state);
  tree.Link("http://example.org/a", "Alpha");
  const std::string tools = tree.Folder("Tools");
  tree.Link("https://tools.example/x", "Xtool", tools);
  tree.Link("https://other.example/y", "Ytool", tools);
  tree.Finish();
}

// What happens to the page (or the table) after it was read ahead and the
// source was read, before the target writes it.
struct Case {
  const char* what;
  std::function<void(State&, const std::string& page, const std::string& other)> meanwhile;
  std::string expected;  // a text the written page holds
};

// The page written with the read ahead is the page written without it, in
// every case; a note typed after the page was read ahead is kept.
TEST(PageReadAhead, WritesWhatTheTargetWouldWriteWithoutIt) {
  const Case cases[] = {
      {"nothing", [](State&, const std::string&, const std::string&) {}, "note typed before"},
      {"a note typed in place",
       [](State&, const std::string& page, const std::string&) {
         test::TypeCommentInFile(page, "https://tools.example/x",
                                 "typed while the source was read");
       },
       "typed while the source was read"},
      {"a note typed and saved as a new file renamed over the page",
       [](State&, const std::string& page, const std::string&) {
         std::string text = ReadBytes(page);
         test::TypeComment(text, "https://tools.example/x", "saved by rename");
         WriteBytes(page + ".new", text);
         ASSERT_EQ(std::rename((page + ".new").c_str(), page.c_str()), 0);
       },
       "saved by rename"},
      {"the notes of another page loaded",
       [](State& state, const std::string&, const std::string& other) {
         LoadComments(state, other);
       },
       "from the other page"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string written[2];
    for (const bool readAhead : {false, true}) {
      State state;
      ReadSource(state);
      const std::string page = dir.File(readAhead ? "ahead.html" : "plain.html");
      const std::string other = dir.File("other.html");
      WriteBytes(page, "<p>mine</p>\r\n" + kStart + kEnd + "\r\n");
      ASSERT_TRUE(TryWriteLinkArea(state, page, true).Succeeded());
      test::TypeCommentInFile(page, "http://example.org/a", "note typed before");
      WriteBytes(other, ReadBytes(page));
      test::TypeCommentInFile(other, "https://other.example/y", "from the other page");
      test::TypeCommentInFile(other, "http://example.org/a", "the other page's, not this one's");

      const std::unique_ptr<PageReadAhead> ahead =
          readAhead ? StartPageReadAhead(state, page) : nullptr;
      ASSERT_EQ(ahead != nullptr, readAhead);
      ReadSource(state);
      if (ahead) ahead->Wait();
      c.meanwhile(state, page, other);
      const Outcome outcome =
          ahead ? TryWriteLinkArea(state, *ahead) : TryWriteLinkArea(state, page, true);
      EXPECT_TRUE(outcome.Succeeded());
      EXPECT_EQ(state.status, kStatusHtmlFileComplete);
      written[readAhead] = ReadBytes(page);
      EXPECT_NE(written[readAhead].find(c.expected), std::string::npos) << written[readAhead];
      EXPECT_NE(written[readAhead].find("note typed before"), std::string::npos);
    }
    EXPECT_EQ(written[1], written[0]);
  }
}

// The page read ahead is taken, with its notes, only while the file is the
// version read and the table holds nothing else.
TEST(PageReadAhead, TakesThePageOnlyWhileItIsTheVersionRead) {
  test::TempDir dir;
  const std::string page = dir.File("page.html");
  const std::string other = dir.File("other.html");
  for (const char* meanwhile : {"", "typed", "other page loaded"}) {
    SCOPED_TRACE(meanwhile);
    State state;
    ReadSource(state);
    WriteBytes(page, "<p>mine</p>\r\n" + kStart + kEnd + "\r\n");
    ASSERT_TRUE(TryWriteLinkArea(state, page, true).Succeeded());
    WriteBytes(other, ReadBytes(page));
    const std::unique_ptr<PageReadAhead> ahead = StartPageReadAhead(state, page);
    ReadSource(state);
    ahead->Wait();
    const std::string what = meanwhile;
    if (what == "typed") test::TypeCommentInFile(page, "http://example.org/a", "typed");
    if (what == "other page loaded") LoadComments(state, other);
    const std::size_t before = state.comments.Size();
    const auto split = ahead->Take(state);
    EXPECT_EQ(split.has_value(), what.empty());
    EXPECT_EQ(state.comments.Size() > before, what.empty());
    EXPECT_FALSE(ahead->Take(state));  // once only
  }
}

// A page that is not there, or is gone by the time it is written, is told
// as the target tells it without a read ahead.
TEST(PageReadAhead, AMissingPageIsToldAsWithout) {
  test::TempDir dir;
  const std::string page = dir.File("page.html");
  for (const bool madeMeanwhile : {false, true}) {
    SCOPED_TRACE(madeMeanwhile);
    State state;
    ReadSource(state);
    std::remove(page.c_str());
    const std::unique_ptr<PageReadAhead> ahead = StartPageReadAhead(state, page);
    ASSERT_NE(ahead, nullptr);
    ahead->Wait();
    if (madeMeanwhile) WriteBytes(page, "<p>new</p>\r\n" + kStart + kEnd + "\r\n");
    const Outcome outcome = TryWriteLinkArea(state, *ahead);
    EXPECT_EQ(outcome.Succeeded(), madeMeanwhile);
    EXPECT_EQ(state.status, madeMeanwhile ? kStatusHtmlFileComplete : kStatusHtmlFileFailed);
    if (madeMeanwhile) {
      EXPECT_NE(ReadBytes(page).find("Xtool"), std::string::npos);
    }
  }
}

// What the read throws on its own thread (no memory left, say) is not lost
// there, which would end the program: the target reads the page itself
// and meets it where the run can tell it.
TEST(PageReadAhead, WhatTheReadThrowsReachesTheTarget) {
  test::TempDir dir;
  const std::string page = dir.File("page.html");
  State state;
  ReadSource(state);
  WriteBytes(page, "<p>mine</p>\r\n" + kStart + kEnd + "\r\n");
  const std::string before = ReadBytes(page);
  readFaultForTesting = [](int) -> bool { throw std::bad_alloc(); };
  const std::unique_ptr<PageReadAhead> ahead = StartPageReadAhead(state, page);
  ASSERT_NE(ahead, nullptr);
  ahead->Wait();
  EXPECT_THROW((void)TryWriteLinkArea(state, *ahead), std::bad_alloc);
  readFaultForTesting = nullptr;
  EXPECT_EQ(ReadBytes(page), before);
}

// Loading comments shows a status per link: a front end that shows it gets
// the page read after the source, as before.
TEST(PageReadAhead, NotWhereTheLoadingIsShown) {
  State state;
  EXPECT_NE(StartPageReadAhead(state, "/nonexistent/page.html"), nullptr);
  state.ui.commentLoaded = [] { return false; };
  EXPECT_EQ(StartPageReadAhead(state, "/nonexistent/page.html"), nullptr);
  state.ui.commentLoaded = nullptr;
  state.ui.statusChanged = [](std::string_view) {};
  EXPECT_EQ(StartPageReadAhead(state, "/nonexistent/page.html"), nullptr);
}

}  // namespace
}  // namespace marlgate
