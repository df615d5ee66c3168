/*
 * Checks how LineReader divides a file into lines, first with a table of small texts that
 * test::SplitLines must split in the same way, then with files built so that line ends and cuts
 * fall around the edge of a 1 MiB buffer. Most tests write a file into a temporary folder, drain
 * it through ReadLines and compare the whole list, so a missing or extra empty line fails as
 * surely as wrong text. The last test covers paths that are not regular files.
 */
#include "io/lines.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_support.h"

namespace marlgate {
namespace {

using Lines = std::vector<std::string>;

// The reader ends with this call, so each line is copied into a string of its own. LastLineCut is
// asked right after each Next, which keeps entry i of cut in step with line i.
Lines ReadLines(const std::string& path, LineReaderOptions options = {},
                std::vector<bool>* cut = nullptr) {
  Lines lines;
  LineReader reader(path, options);
  for (std::string_view line; reader.Next(line);) {
    lines.emplace_back(line);
    if (cut) cut->push_back(reader.LastLineCut());
  }
  return lines;
}

struct LineCase {
  std::string text;
  Lines lines;
};

// The end of the text closes an unfinished last line but adds no empty one after a line end: "a"
// and "a\r\n" would both give one line, and an empty text gives none.
const LineCase kLineCases[] = {
    {"", {}},
    {"a", {"a"}},
    {"a\r\nb\r\n", {"a", "b"}},
    {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
    {"a\n\r\nb", {"a", "", "b"}},
    {"a\n\nb\n", {"a", "", "b"}},
    {"\r\r", {"", ""}},
    {"a\n\rb", {"a", "", "b"}},  // LF then a lone CR: two line ends
    {"日本\r\n\xff\n", {"日本", "\xff"}},
};

TEST(LineSplitter, EndsLinesAtCrLfLoneCrAndLoneLf) {
  for (const auto& c : kLineCases)
    EXPECT_EQ(test::SplitLines(c.text), c.lines) << testing::PrintToString(c.text);
}

TEST(LineReader, ReadsFilesLikeTheSplitter) {
  test::TempDir dir;
  for (const auto& c : kLineCases) {
    test::WriteBytes(dir.File("f"), c.text);
    EXPECT_EQ(ReadLines(dir.File("f")), c.lines) << testing::PrintToString(c.text);
  }
}

TEST(LineReader, HandlesLinesAndLineEndsAcrossItsBuffer) {
  // The reader fills a buffer of 1 MiB: put a CR LF exactly across its edge,
  // a lone CR just before it, and a line far longer than the buffer.
  constexpr std::size_t kBuffer = 1 << 20;
  // The x's take offsets 0 to 1048574, so the CR is the last byte of a full first buffer and its
  // LF the first byte of the next. Taken apart, they would give an empty line before "next".
  std::string text(kBuffer - 1, 'x');
  text += "\r\nnext\r";
  text += std::string(3 * kBuffer, 'y');
  text += "\rlast";
  test::TempDir dir;
  test::WriteBytes(dir.File("big"), text);
  const Lines lines = ReadLines(dir.File("big"));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], std::string(kBuffer - 1, 'x'));
  EXPECT_EQ(lines[1], "next");
  EXPECT_EQ(lines[2], std::string(3 * kBuffer, 'y'));
  EXPECT_EQ(lines[3], "last");
}

// The search for line ends looks for a CR only in a fill of the buffer that
// holds one: line ends of each kind must be found whichever fill they come in.
TEST(LineReader, FindsEveryKindOfLineEndInEveryFill) {
  constexpr std::size_t kBuffer = 1 << 20;
  // With first at 1048573 bytes, adding "\nab" makes exactly 1 MiB, so "c" opens the second fill
  // and "abc" has to be joined across the edge.
  const std::string first(kBuffer - 3, 'x');
  struct Case {
    const char* what;
    std::string text;
    Lines lines;
  };
  const Case cases[] = {
      {"a lone CR only after the first fill",
       first + "\nab" + "c\rd\ne\r",
       {first, "abc", "d", "e"}},
      {"a lone CR only in the first fill",
       "a\rb\n" + first + "\nlast\n",
       {"a", "b", first, "last"}},
      {"CR LF only after the first fill", first + "\nab" + "c\r\nd", {first, "abc", "d"}},
      {"LF alone after a fill of CR LF", "a\r\n" + first + "bc\nd\n", {"a", first + "bc", "d"}},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteBytes(dir.File("f"), c.text);
    EXPECT_EQ(ReadLines(dir.File("f")), c.lines);
  }
}

TEST(LineReader, LoneCrAtTheBufferEdgeIsOneLineEnd) {
  constexpr std::size_t kBuffer = 1 << 20;
  std::string text(kBuffer - 1, 'x');
  text += "\rnext";
  test::TempDir dir;
  test::WriteBytes(dir.File("f"), text);
  EXPECT_EQ(ReadLines(dir.File("f")), (Lines{std::string(kBuffer - 1, 'x'), "next"}));
}

// The limit is inclusive: three bytes pass whole under a limit of 3. With lfOnly the CR before an
// LF is counted before it is dropped, so "abc\r" is four bytes and reported as cut although its
// text is complete, while "ab\r" just fits.
TEST(LineReader, ReadsFilesOfLfLineEndsAndCutsLongLines) {
  constexpr std::size_t kBuffer = 1 << 20;
  const LineReaderOptions lfOnly{.lfOnly = true};
  const LineReaderOptions three{.maxLineBytes = 3};
  const LineReaderOptions lfOnlyThree{.lfOnly = true, .maxLineBytes = 3};
  const LineReaderOptions past{.maxLineBytes = kBuffer + 5};
  struct Case {
    const char* what;
    std::string text;
    LineReaderOptions options;
    Lines lines;
    std::vector<bool> cut;
  };
  const Case cases[] = {
      {"a lone CR is text, a CR before LF and at the end is dropped",
       "a\rb\r\nc\n\rd\r",
       lfOnly,
       {"a\rb", "c", "\rd"},
       {false, false, false}},
      {"the rest of a long line is skipped",
       "abcdef\r\nxy\nabc",
       three,
       {"abc", "xy", "abc"},
       {true, false, false}},
      {"with LF line ends the CR counts",
       "abc\r\nab\r\n",
       lfOnlyThree,
       {"abc", "ab"},
       {true, false}},
      {"a line cut across the buffer's edge",
       std::string(3 * kBuffer, 'y') + "\rz",
       past,
       {std::string(kBuffer + 5, 'y'), "z"},
       {true, false}},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteBytes(dir.File("f"), c.text);
    std::vector<bool> cut;
    EXPECT_EQ(ReadLines(dir.File("f"), c.options, &cut), c.lines);
    EXPECT_EQ(cut, c.cut);
  }
}

TEST(LineReader, WhatIsNoFileGivesNoLines) {
  test::TempDir dir;
  // Nothing opens this FIFO for writing, so a plain blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo(dir.File("fifo.htm").c_str(), 0600), 0);
  for (const std::string& path : {std::string("/nonexistent/marlgate/bookmark.htm"),
                                  dir.path().string(), dir.File("fifo.htm")}) {
    LineReader reader(path);
    EXPECT_FALSE(reader.IsOpen()) << path;
    std::string_view line;
    EXPECT_FALSE(reader.Next(line)) << path;
  }
}

}  // namespace
}  // namespace marlgate
