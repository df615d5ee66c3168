#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/constants.h"
#include "core/note_key.h"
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

// The tiers share one index: clearing one keeps every entry of the others
// findable, also those whose probe passed over the cleared ones' slots.
TEST(CommentsTable, ClearingATierKeepsTheOthersWhole) {
  constexpr std::size_t kKeys = 3000;
  CommentsTable table;
  // Tier -> key -> comment, as the table must answer.
  std::array<std::map<std::string, std::string>, kNoteTiers> model;
  for (std::size_t i = 0; i < kKeys; ++i) {
    const std::string url = "http://k/" + std::to_string(i);
    for (std::size_t tier = 0; tier < kNoteTiers; ++tier) {
      if ((i * 7 + tier * 3) % 5 < 2) continue;
      const std::string comment = std::to_string(tier) + ":" + std::to_string(i);
      ASSERT_TRUE(
          table.Add(static_cast<NoteTier>(tier), url, comment, static_cast<std::uint32_t>(i)));
      EXPECT_FALSE(table.Add(static_cast<NoteTier>(tier), ToUpperAscii(url), "again"));
      model[tier][url] = comment;
    }
  }
  const auto check = [&] {
    std::size_t size = 0;
    for (const auto& tier : model) size += tier.size();
    ASSERT_EQ(table.Size(), size);
    for (std::size_t i = 0; i < kKeys; ++i) {
      const std::string url = "http://k/" + std::to_string(i);
      std::optional<std::string> first;
      for (std::size_t tier = 0; tier < kNoteTiers; ++tier) {
        const auto found = table.In(static_cast<NoteTier>(tier), url);
        const auto wanted = model[tier].find(url);
        ASSERT_EQ(found.has_value(), wanted != model[tier].end()) << url << " in " << tier;
        if (!found) continue;
        EXPECT_EQ(found->comment, wanted->second);
        EXPECT_EQ(found->origin, i);
        if (!first) first = wanted->second;
      }
      EXPECT_EQ(table.Find(url), first) << url;
    }
  };
  check();
  for (const NoteTier tier :
       {NoteTier::OwnBlank, NoteTier::Own, NoteTier::Blank, NoteTier::Stored, NoteTier::Carried}) {
    SCOPED_TRACE(static_cast<int>(tier));
    table.Clear(tier);
    model[static_cast<std::size_t>(tier)].clear();
    check();
    EXPECT_TRUE(table.Add(tier, "http://k/1", "back", 1));
    model[static_cast<std::size_t>(tier)]["http://k/1"] = "back";
  }
}

// A page the target writes gives each note to two tiers with one copy: both
// answer, and each keeps answering when the other is cleared.
TEST(CommentsTable, AnOwnPagesNoteServesBothTiersWhicheverIsCleared) {
  const std::string placeholder(kNoComment);
  for (const NoteTier cleared :
       {NoteTier::Own, NoteTier::Carried, NoteTier::OwnBlank, NoteTier::Blank}) {
    SCOPED_TRACE(static_cast<int>(cleared));
    CommentsTable table;
    table.AddIfAbsent("http://c/", "an earlier page's");
    for (int i = 0; i < 2000; ++i)  // enough to move the index
      table.AddFromOwnPage(table.Prepare("http://p/" + std::to_string(i)),
                           i % 2 ? "note " + std::to_string(i) : placeholder, 7);
    table.AddFromOwnPage(table.Prepare("http://c/"), "this page's", 7);
    table.AddFromOwnPage(table.Prepare("HTTP://P/1"), "again", 8);  // the first add wins
    ASSERT_EQ(table.Size(), 1 + 2 * 2000 + 1u);
    EXPECT_EQ(table.In(NoteTier::Own, "http://p/1")->comment, "note 1");
    EXPECT_EQ(table.In(NoteTier::Own, "http://p/1")->origin, 7u);
    EXPECT_EQ(table.In(NoteTier::Carried, "http://p/1")->comment, "note 1");
    EXPECT_EQ(table.In(NoteTier::OwnBlank, "http://p/2")->comment, placeholder);
    EXPECT_EQ(table.In(NoteTier::Blank, "http://p/2")->comment, placeholder);
    EXPECT_EQ(table.In(NoteTier::Carried, "http://c/")->comment, "an earlier page's");
    EXPECT_EQ(table.Find("http://c/"), "this page's");

    table.Clear(cleared);
    for (int i = 0; i < 2000; ++i) {
      const std::string url = "http://p/" + std::to_string(i);
      ASSERT_EQ(table.Find(url), i % 2 ? "note " + std::to_string(i) : placeholder) << url;
    }
    EXPECT_EQ(table.Find("http://c/"),
              cleared == NoteTier::Own ? "an earlier page's" : "this page's");
    // What the cleared tier takes afterwards stands on its own.
    table.AddFromOwnPage(table.Prepare("http://new/"), "new", 9);
    EXPECT_EQ(table.Find("http://new/"), "new");
  }
}

// A walk's look-ahead answers as Lookup does, for the very views it was
// given, and no longer once the table changed.
TEST(CommentsTable, LookAheadAnswersAsLookupUntilTheTableChanges) {
  CommentsTable table;
  table.Add(NoteTier::Stored, "http://a/", "stored");
  table.AddIfAbsent("http://a/", "carried");
  table.AddIfAbsent("HTTP://B/?x=1&y=2", "carried b");
  table.Add(NoteTier::OwnBlank, "http://c/", "");
  table.AddIfAbsent("http://d/", std::string(kNoComment));
  const std::vector<std::string> urls = {"http://a/", "http://b/?x=1&amp;y=2", "http://c/",
                                         "http://d/", "http://none/",          ""};
  std::vector<std::optional<std::string>> before;
  for (const std::string& url : urls) before.push_back(table.Find(url));
  // Many more than one batch, so the answers are looked up in several.
  std::vector<std::string_view> views;
  for (int round = 0; round < 20; ++round)
    for (const std::string& url : urls) views.push_back(url);
  table.LookAhead(views);
  for (std::size_t i = 0; i < urls.size(); ++i) {
    EXPECT_EQ(table.Find(urls[i]), before[i]) << urls[i];
    const std::string copy = urls[i];  // the same text elsewhere
    EXPECT_EQ(table.Find(copy), before[i]) << urls[i];
  }
  table.Add(NoteTier::Own, "http://a/", "own");
  table.Add(NoteTier::Own, "http://none/", "new");
  EXPECT_EQ(table.Find(urls[0]), "own");
  EXPECT_EQ(table.Find(urls[4]), "new");
  table.LookAhead(views);
  table.Clear(NoteTier::Own);
  EXPECT_EQ(table.Find(urls[0]), "carried");
  EXPECT_EQ(table.Find(urls[4]), std::nullopt);
  table.LookAhead(views);
  table.Clear();
  EXPECT_EQ(table.Find(urls[1]), std::nullopt);
}

}  // namespace
}  // namespace marlgate

namespace marlgate {
namespace {

// One link has one note, whichever browser wrote its address and however a
// page spelled it.
TEST(NoteKey, OneAddressForOneLink) {
  struct Case {
    std::string_view written, asked;
    bool same;
  };
  const Case cases[] = {
      {"http://x/?q=a&amp;b=2", "http://x/?q=a&b=2", true},
      {"http://x/Ender's", "http://x/Ender%27s", true},
      {"http://x/Ender&#39;s", "http://x/Ender%27s", true},
      {"http://x/Ender&#x27;s", "http://x/Ender's", true},
      {"http://x/a%20b", "http://x/a b", true},
      {"http://x/%3C!--", "http://x/<!--", true},
      {"http://x/%E6%97%A5", "http://x/日", true},
      {"http://x/%e6%97%a5", "http://x/日", true},
      {"HTTP://X/?Q=A&amp;B=2", "http://x/?q=a&b=2", true},
      // What an address does not encode keeps its meaning.
      {"http://x/a%2Fb", "http://x/a/b", false},
      {"http://x/a%26b", "http://x/a&b", false},
      {"http://x/a%25b", "http://x/a%b", false},
      {"http://x/&ampx", "http://x/&x", false},
      {"http://x/&unknown;", "http://x/&unknown;", true},
      {"http://x/%zz", "http://x/%zz", true},
      {"http://x/%", "http://x/%", true},
      // A reference or a %XX form wherever it lies among sixteen-byte steps.
      {"http://ab.cd/%22", "http://ab.cd/\"", true},
      {"http://example/a%3C", "http://example/a<", true},
      {"http://x.example/a&amp;", "http://x.example/a&", true},
      {"http://example.org/long/path?a=1&amp;", "http://example.org/long/path?a=1&", true},
      {"http://example.org/long/path/0123456789%20", "http://example.org/long/path/0123456789 ",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.written << " / " << c.asked);
    CommentsTable table;
    EXPECT_TRUE(table.AddIfAbsent(c.written, "note"));
    EXPECT_EQ(table.Find(c.asked).has_value(), c.same);
    EXPECT_EQ(StoredNoteKey(c.written) == StoredNoteKey(c.asked), c.same);
  }
}

// A real note read from any page comes before an empty one or the
// placeholder; a target's own page comes first for the links it holds.
TEST(CommentsTable, TiersInTheOrderALinkLooksForItsNote) {
  CommentsTable table;
  table.AddIfAbsent("http://u/", "Comment Area");
  table.AddIfAbsent("http://u/", "read later");
  EXPECT_EQ(table.Find("http://u/"), "read later");
  table.Add(NoteTier::Stored, "http://u/", "stored");
  EXPECT_EQ(table.Find("http://u/"), "read later");
  table.Add(NoteTier::Own, "http://u/", "own page");
  EXPECT_EQ(table.Find("http://u/"), "own page");
  table.Clear(NoteTier::Own);
  EXPECT_EQ(table.Find("http://u/"), "read later");
  table.Add(NoteTier::Stored, "http://v/", "stored");
  table.Add(NoteTier::OwnBlank, "http://v/", "");
  EXPECT_EQ(table.Find("http://v/"), "stored");
  table.Add(NoteTier::OwnBlank, "http://w/", "");
  table.AddIfAbsent("http://w/", "Comment Area");
  EXPECT_EQ(table.Find("http://w/"), "");
}

}  // namespace
}  // namespace marlgate
