// Texts in a locale whose character set is not UTF-8 are converted on read
// and back on write; the test builds such a locale in a temporary folder.
#include "core/codepage.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "core/files.h"
#include "core/lines.h"
#include "support/test_support.h"

namespace marlgate {
namespace {

class Latin1LocaleTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string command =
        "localedef -i de_DE -f ISO-8859-1 " + dir.File("de_DE.ISO-8859-1") + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot build a locale here";
    ::setenv("LOCPATH", dir.path().c_str(), 1);
    if (!std::setlocale(LC_ALL, "de_DE.ISO-8859-1")) GTEST_SKIP() << "locale not loadable";
  }
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
  }
  test::TempDir dir;
};

TEST_F(Latin1LocaleTest, ConvertsOnReadAndBackOnWrite) {
  EXPECT_FALSE(LocaleIsPassThrough());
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

TEST(PassThroughLocale, KeepsEveryByte) {
  ASSERT_TRUE(LocaleIsPassThrough());  // tests run in the C locale
  const std::string bytes = "\xff\xfe<A HREF=\"x\">\x80</A>";
  EXPECT_EQ(DecodeFromLocale(bytes), bytes);
  EXPECT_EQ(EncodeToLocale(bytes), bytes);
}

}  // namespace
}  // namespace marlgate
