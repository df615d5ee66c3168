#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "io/hash.h"
#include "io/text.h"

namespace marlgate {
namespace {

TEST(CommentsTable, FoldsAsciiLettersOnlyAndKeepsTheFirstAdd) {
  struct Case {
    std::string_view stored, asked;
    bool same;
  };
  // Bytes one case bit away from a letter, and non-ASCII bytes whose low
  // seven bits are letters, must stay apart.
  const Case cases[] = {
      {"http://a.example/PATH", "HTTP://A.EXAMPLE/path", true},
      {"http://x/@[`{", "HTTP://X/@[`{", true},
      {"http://x/@", "http://x/`", false},
      {"http://x/[", "http://x/{", false},
      {"http://x/\xC1", "http://x/\xE1", false},
      {"http://x/\xC1\xDA", "http://x/\xC1\xDA", true},
      {"http://x/Ä", "http://x/ä", false},
      {"http://x/a", "http://x/a/", false},
      {"", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored << " / " << c.asked);
    CommentsTable table;
    EXPECT_TRUE(table.AddIfAbsent(c.stored, "first"));
    EXPECT_EQ(table.AddIfAbsent(c.asked, "second"), !c.same);
    EXPECT_EQ(table.Find(c.asked), c.same ? "first" : "second");
    EXPECT_EQ(table.Size(), c.same ? 1u : 2u);
    EXPECT_EQ(HashNoCase(c.stored) == HashNoCase(c.asked), c.same);
  }
}

TEST(CommentsTable, GrowsWithoutLosingEntriesAndViewsStayValid) {
  CommentsTable table;
  EXPECT_EQ(table.Lookup("http://none/"), std::nullopt);
  std::vector<std::string_view> views;
  constexpr int kEntries = 50000;  // many times the first index and the first block
  for (int i = 0; i < kEntries; ++i) {
    const std::string n = std::to_string(i);
    ASSERT_TRUE(table.AddIfAbsent("http://h/" + n, std::string(i % 97, 'c') + n));
    views.push_back(*table.Lookup("http://h/" + n));
  }
  const std::string large(300000, 'L');  // larger than any block
  ASSERT_TRUE(table.AddIfAbsent("http://large/", large));
  ASSERT_EQ(table.Size(), kEntries + 1u);
  for (int i = 0; i < kEntries; ++i) {
    const std::string n = std::to_string(i);
    ASSERT_EQ(views[i], std::string(i % 97, 'c') + n);
    ASSERT_EQ(table.Find("HTTP://H/" + n), std::string(views[i]));
  }
  EXPECT_EQ(table.Find("http://LARGE/"), large);

  CommentsTable moved(std::move(table));
  EXPECT_EQ(moved.Find("http://h/7"), "ccccccc7");
  moved.Clear();
  EXPECT_EQ(moved.Size(), 0u);
  EXPECT_EQ(moved.Find("http://h/7"), std::nullopt);
  moved.Reserve(10);
  EXPECT_TRUE(moved.AddIfAbsent("http://h/7", "again"));
  EXPECT_EQ(moved.Find("http://h/7"), "again");
}

}  // namespace
}  // namespace marlgate
