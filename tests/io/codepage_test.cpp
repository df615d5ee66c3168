// Texts in a locale whose character set is not UTF-8 are converted on read
// and back on write; the test builds such a locale in a temporary folder.
#include "io/codepage.h"

#include <utility>

#include <gtest/gtest.h>

#include "io/files.h"
#include "io/lines.h"
#include "support/scoped_locale.h"
#include "support/test_support.h"

namespace marlgate {
namespace {

class Latin1LocaleTest : public testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = locale.Use("de_DE", "ISO-8859-1"); !why.empty())
      GTEST_SKIP() << why;
  }
  test::ScopedLocale locale;
  test::TempDir dir;
};

TEST_F(Latin1LocaleTest, ConvertsOnReadAndBackOnWrite) {
  EXPECT_FALSE(LocaleIsPassThrough());
  EXPECT_EQ(LocalePageCharset(), "ISO-8859-1");
  EXPECT_EQ(DecodeFromLocale("Gr\xfc\xdf"), "Grüß");
  EXPECT_EQ(EncodeToLocale("Grüß 日本"), "Gr\xfc\xdf ??");

  test::WriteBytes(dir.File("page.html"), "M\xfcnchen\r\nK\xf6ln");
  EXPECT_EQ(ReadTextFile(dir.File("page.html")), "München\r\nKöln");
  LineReader reader(dir.File("page.html"));
  std::string_view line;
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, "München");
  LineReader raw(dir.File("page.html"), {.raw = true});
  ASSERT_TRUE(raw.Next(line));
  EXPECT_EQ(line, "M\xfcnchen");

  ASSERT_TRUE(ReplaceFile(dir.File("out.html"), "Köln – 東京"));
  EXPECT_EQ(test::ReadBytes(dir.File("out.html")), "K\xf6ln ? ??");
}

// What a new page declares: the names browsers know, UTF-8 wherever bytes
// pass through untouched, nothing for a name that could break the tag.
TEST(PageCharsetName, GivesTheNameBrowsersKnow) {
  const std::pair<const char*, const char*> cases[] = {
      {"UTF-8", "UTF-8"},
      {"utf8", "UTF-8"},
      {"ANSI_X3.4-1968", "UTF-8"},
      {"", "UTF-8"},
      {"EUC-JP", "EUC-JP"},
      {"EUC-JP-MS", "EUC-JP"},
      {"SHIFT_JIS", "Shift_JIS"},
      {"WINDOWS-31J", "Shift_JIS"},
      {"GBK", "GBK"},
      {"GB18030", "GB18030"},
      {"BIG5", "Big5"},
      {"BIG5-HKSCS", "Big5-HKSCS"},
      {"CP949", "EUC-KR"},
      {"ISO-8859-1", "ISO-8859-1"},
      {"KOI8-R", "KOI8-R"},
      {"CP1251", "CP1251"},
      {"x\"><b>", ""},
  };
  for (const auto& [codeset, name] : cases) EXPECT_EQ(PageCharsetName(codeset), name) << codeset;
}

TEST(PassThroughLocale, KeepsEveryByte) {
  ASSERT_TRUE(LocaleIsPassThrough());  // tests run in the C locale
  const std::string bytes = "\xff\xfe<A HREF=\"x\">\x80</A>";
  EXPECT_EQ(DecodeFromLocale(bytes), bytes);
  EXPECT_EQ(EncodeToLocale(bytes), bytes);
  EXPECT_EQ(LocalePageCharset(), "UTF-8");
}

}  // namespace
}  // namespace marlgate
