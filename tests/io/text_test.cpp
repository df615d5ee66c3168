#include "io/text.h"

#include <gtest/gtest.h>

namespace marlgate {
namespace {

TEST(CharacterCounting, CountsCodePointsAndKeepsInvalidBytes) {
  struct Case {
    std::string text;
    std::size_t chars;
  };
  const Case cases[] = {
      {"abc", 3},
      {"日本語", 3},
      {"a😀b", 3},
      {"\xff\xfe", 2},           // stray bytes count one each
      {"\xe6\x97", 2},           // a cut-off sequence: two stray bytes
      {"\xed\xa0\x80", 3},       // an encoded surrogate is not valid UTF-8
      {"\xc0\xaf", 2},           // an overlong form neither
      {"x\xe6\x97\xa5\xff", 3},  // "x", "日", one stray byte
  };
  for (const auto& c : cases) EXPECT_EQ(CharCount(c.text), c.chars) << c.text;
}

TEST(CharacterCounting, DropAndTakeCutAtCharacterBoundaries) {
  const std::string text = "<DT>日本\xff語";
  EXPECT_EQ(DropChars(text, 4), "日本\xff語");
  EXPECT_EQ(DropChars(text, 6), "\xff語");
  EXPECT_EQ(DropChars(text, 7), "語");
  EXPECT_EQ(TakeChars(text, 5), "<DT>日");
  EXPECT_EQ(DropLastChars("お気に入り.URL", 4), "お気に入り");
  EXPECT_EQ(DropLastChars(".URL", 4), "");
  EXPECT_EQ(DropLastChars("abc", 4), "");
  EXPECT_EQ(DropChars("ab", 9), "");
}

// Up to sixteen characters are counted a word at a time when they are ASCII:
// a character of several bytes in either word, or just behind the count.
TEST(CharacterCounting, DropCountsCharactersOfSeveralBytesAnywhereInTheFirstSixteen) {
  struct Case {
    std::string text;
    std::size_t n;
    std::string rest;
  };
  const Case cases[] = {
      {"<A HREF=\"http://example.org/\"", 9, "http://example.org/\""},
      {"abc日defghijklmnopq", 4, "defghijklmnopq"},
      {"12345678日xyzxyzxyz", 9, "xyzxyzxyz"},
      {"abcdefgh日本語abcdefgh", 8, "日本語abcdefgh"},
      {"0123456789abcdef日本", 16, "日本"},
      {"0123456789abcde\xff日本", 16, "日本"},
      {"0123456789abcde\xe6\x97\xa5日本", 16, "日本"},
      {"\xe6\x97\xa5"
       "123456789abcdefgh",
       1, "123456789abcdefgh"},
  };
  for (const Case& c : cases) EXPECT_EQ(DropChars(c.text, c.n), c.rest) << c.text << " " << c.n;
}

TEST(CaseInsensitiveSearch, MatchesAsciiLettersOnly) {
  EXPECT_EQ(FindNoCase("xx<a href=\"", "<A HREF="), 2u);
  EXPECT_EQ(FindNoCase("<a  href=", "<A HREF="), npos);
  EXPECT_EQ(FindNoCase("abcABC", "abc", 1), 3u);
  EXPECT_EQ(FindNoCase("short", "longer needle"), npos);
  EXPECT_EQ(FindNoCase("Ä", "ä"), npos);  // only ASCII letters fold
  EXPECT_EQ(FindNoCase("abc", "", 3), 3u);
  EXPECT_EQ(FindNoCase("abc", "c", 5), npos);
  EXPECT_TRUE(EqualsNoCase("Marlgate.ini", "MARLGATE.INI"));
  EXPECT_TRUE(EndsWithNoCase("x.Url", ".URL"));
}

TEST(CaseInsensitiveSearch, ManyNearMissesStayCorrect) {
  // Lots of lower-case first letters and no upper-case one: every candidate
  // is tried once and the match at the very end is still found.
  std::string haystack(200000, 'h');
  haystack += "HTTP://";
  EXPECT_EQ(FindNoCase(haystack, "http://"), 200000u);
}

TEST(Blanks, LinesWrittenByHandLoseSpacesAndTabsAtBothEnds) {
  EXPECT_EQ(TrimSpacesAndTabs("\t URL = x\t "), "URL = x");
  EXPECT_EQ(TrimSpacesAndTabs("\t \t"), "");
}

TEST(Blanks, OnlySpacesAreTrimmed) {
  EXPECT_EQ(TrimBlanks("   <UL>   "), "<UL>");
  EXPECT_EQ(TrimBlanks("\t<UL> "), "\t<UL>");
  EXPECT_EQ(TrimBlanks("    "), "");
  EXPECT_EQ(TrimLeadingBlanks("  \t<DT>"), "\t<DT>");
  // Blanks are skipped several at a time: every length and every place of
  // the first other byte must come out the same.
  for (std::size_t blanks = 0; blanks < 40; ++blanks) {
    EXPECT_EQ(TrimLeadingBlanks(std::string(blanks, ' ') + "<DT> x"), "<DT> x") << blanks;
    EXPECT_EQ(TrimLeadingBlanks(std::string(blanks, ' ')), "") << blanks;
    EXPECT_EQ(TrimLeadingBlanks(std::string(blanks, ' ') + "\xa0 "), "\xa0 ") << blanks;
  }
}

}  // namespace
}  // namespace marlgate

namespace marlgate {
namespace {

TEST(ShownEscaped, WritesControlCharactersAsEscapesAndKeepsEverythingElse) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Person 1", "Person 1"},
      {"日本語 — Ünïcödé 😀", "日本語 — Ünïcödé 😀"},
      {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {std::string_view("\x00\x01\x1b[31m\x7f", 8), "\\x00\\x01\\x1B[31m\\x7F"},
      {"C1 \xC2\x9B"
       "31m and \xC2\x85, not \xC2\xA0",
       "C1 \\xC2\\x9B31m and \\xC2\\x85, not \xC2\xA0"},
      {"a lone \xC2 at the end \xC2", "a lone \xC2 at the end \xC2"},
      {"back\\slash", "back\\slash"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(ShownEscaped(text), shown) << text;
}

}  // namespace
}  // namespace marlgate
