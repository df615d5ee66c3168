// The tiers of the comments table where one entry serves two of them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/comments_table.h"
#include "core/constants.h"
#include "core/note_key.h"
#include "io/text.h"

namespace marlgate {
namespace {

// One step of a case: a change of the table, or what it must answer then.
struct Step {
  // The operation decides which of the fields below count: Clear reads just the tier, Size just
  // the number.
  enum class Op { Add, FromOwnPage, Clear, In, Find, Size } op;
  NoteTier tier = NoteTier::Own;
  // A view, not a copy: the text behind it must outlive the steps, as the literals and the long
  // note of the test do.
  std::string_view url;
  std::optional<std::string_view> comment;  // for In and Find: nothing found
  std::uint32_t number = 0;                 // an origin, a page, or a size
  bool added = true;                        // what Add answers
};

Step Add(NoteTier tier, std::string_view url, std::string_view comment, std::uint32_t origin,
         bool added = true) {
  return {Step::Op::Add, tier, url, comment, origin, added};
}
// The tier here is a filler. The table itself chooses the two tiers, by whether the comment is a
// real note or a blank one.
Step FromOwnPage(std::string_view url, std::string_view comment, std::uint32_t page) {
  return {Step::Op::FromOwnPage, NoteTier::Own, url, comment, page};
}
Step Clear(NoteTier tier) { return {Step::Op::Clear, tier, {}, {}, 0}; }
// The origin may be left out where it is 0, and where nothing should be found, since it is not
// compared then.
Step In(NoteTier tier, std::string_view url, std::optional<std::string_view> comment,
        std::uint32_t origin = 0) {
  return {Step::Op::In, tier, url, comment, origin};
}
// An empty comment expects a blank note; nullopt expects no note in any tier.
Step Find(std::string_view url, std::optional<std::string_view> comment) {
  return {Step::Op::Find, NoteTier::Own, url, comment};
}
Step Size(std::uint32_t size) { return {Step::Op::Size, NoteTier::Own, {}, {}, size}; }

constexpr auto kOwn = NoteTier::Own;
constexpr auto kCarried = NoteTier::Carried;
constexpr auto kOwnBlank = NoteTier::OwnBlank;
constexpr auto kBlank = NoteTier::Blank;
constexpr std::string_view kUrl = "http://u.example/a";

TEST(CommentsTable, AnEntryOfTwoTiersKeepsEachTiersMeaning) {
  // 70000 characters also exceed what a 16-bit length can hold.
  const std::string longNote(70000, 'n');  // longer than most notes
  struct Case {
    std::string_view name;
    std::vector<Step> steps;
  };
  // A note from an own page counts once in each of its two tiers, hence Size(2) after one add. In
  // the second case clearing Carried leaves Own answering "note"; "later" then fills Carried, but
  // Find still prefers Own until that is cleared too. When a tier already holds a note, the page's
  // note goes just to the other one, and each keeps its own text and origin.
  const Case cases[] = {
      {"shared, then its own tier cleared",
       {FromOwnPage(kUrl, "note", 3), Size(2), Clear(kOwn), In(kOwn, kUrl, std::nullopt),
        In(kCarried, kUrl, "note", 3), Find(kUrl, "note"), Size(1)}},
      {"shared, then its lasting tier cleared",
       {FromOwnPage(kUrl, "note", 3), Clear(kCarried), In(kCarried, kUrl, std::nullopt),
        In(kOwn, kUrl, "note", 3), Find(kUrl, "note"), Size(1), Add(kCarried, kUrl, "later", 4),
        In(kCarried, kUrl, "later", 4), Find(kUrl, "note"), Clear(kOwn), Find(kUrl, "later")}},
      {"in one tier first, then shared alike",
       {Add(kCarried, kUrl, "note", 3), FromOwnPage(kUrl, "note", 3), In(kOwn, kUrl, "note", 3),
        Size(2), Clear(kCarried), In(kOwn, kUrl, "note", 3), Clear(kOwn), Size(0),
        Find(kUrl, std::nullopt)}},
      {"in one tier first with another note",
       {Add(kCarried, kUrl, "old", 0), FromOwnPage(kUrl, "new", 0), In(kOwn, kUrl, "new"),
        In(kCarried, kUrl, "old"), Find(kUrl, "new"), Clear(kOwn), Find(kUrl, "old")}},
      {"in one tier first from another page",
       {Add(kCarried, kUrl, "note", 1), FromOwnPage(kUrl, "note", 2), In(kOwn, kUrl, "note", 2),
        In(kCarried, kUrl, "note", 1), Clear(kCarried), In(kOwn, kUrl, "note", 2)}},
      {"the own tier first",
       {Add(kOwn, kUrl, "own", 0), FromOwnPage(kUrl, "page", 5), In(kOwn, kUrl, "own"),
        In(kCarried, kUrl, "page", 5), Find(kUrl, "own"), Size(2)}},
      {"the first add wins in each tier",
       {FromOwnPage(kUrl, "a", 1), FromOwnPage("HTTP://U.EXAMPLE/a", "b", 2),
        Add(kOwn, kUrl, "c", 3, false), Add(kCarried, kUrl, "c", 3, false), In(kOwn, kUrl, "a", 1),
        In(kCarried, kUrl, "a", 1), Size(2)}},
      {"blank notes go to the blank tiers",
       {FromOwnPage(kUrl, "", 0), In(kOwnBlank, kUrl, ""), In(kBlank, kUrl, ""),
        In(kCarried, kUrl, std::nullopt), Find(kUrl, ""), Add(kCarried, kUrl, "real", 0),
        Find(kUrl, "real"), Clear(kBlank), In(kOwnBlank, kUrl, ""), Clear(kCarried),
        Find(kUrl, "")}},
      {"notes of every length, from page 0 and others",
       {FromOwnPage(kUrl, longNote, 0), FromOwnPage("http://u.example/b", kNoComment, 6),
        FromOwnPage("http://u.example/c", "", 7), Add(NoteTier::Stored, kUrl, longNote, 8),
        In(kOwn, kUrl, longNote), In(kCarried, kUrl, longNote),
        In(NoteTier::Stored, kUrl, longNote, 8), In(kBlank, "http://u.example/b", kNoComment, 6),
        In(kOwnBlank, "http://u.example/b", kNoComment, 6), In(kBlank, "http://u.example/c", "", 7),
        Find("http://u.example/b", kNoComment), Find("http://u.example/c", "")}},
      {"the own tiers cleared and the page read again",
       {FromOwnPage(kUrl, "note", 0),
        FromOwnPage("http://u.example/b", std::string_view(kNoComment), 0), Clear(kOwn),
        Clear(kOwnBlank), Size(2), FromOwnPage(kUrl, "note", 0),
        FromOwnPage("http://u.example/b", std::string_view(kNoComment), 0), Size(4),
        Clear(kCarried), Clear(kBlank), In(kOwn, kUrl, "note"),
        In(kOwnBlank, "http://u.example/b", kNoComment), Clear(kOwn), Clear(kOwnBlank), Size(0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh table per case, so no case depends on the entries or cleared slots of another.
    CommentsTable table;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      // Together with the name above, the index tells which step of the case failed.
      SCOPED_TRACE(i);
      const Step& step = c.steps[i];
      switch (step.op) {
        case Step::Op::Add:
          // Steps that add must carry a comment, because it is read here without a test.
          EXPECT_EQ(table.Add(step.tier, step.url, *step.comment, step.number), step.added);
          break;
        case Step::Op::FromOwnPage:
          table.AddFromOwnPage(table.Prepare(step.url), *step.comment, step.number);
          break;
        case Step::Op::Clear:
          table.Clear(step.tier);
          break;
        case Step::Op::In: {
          const auto found = table.In(step.tier, step.url);
          // A mismatch ends the whole test here, so the comment is never read from an empty
          // optional below.
          ASSERT_EQ(found.has_value(), step.comment.has_value());
          // Leaves the switch, not the loop: an expected absence is a passed step and the next one
          // follows.
          if (!found) break;
          EXPECT_EQ(found->comment, *step.comment);
          EXPECT_EQ(found->origin, step.number);
          break;
        }
        case Step::Op::Find:
          // Compares optional with optional, so an expected nullopt matches just a missing note
          // and not an empty one.
          EXPECT_EQ(table.Lookup(step.url), step.comment);
          break;
        case Step::Op::Size:
          EXPECT_EQ(table.Size(), step.number);
          break;
      }
    }
  }
}

// Many adds from own pages and of single tiers, and clears of every tier,
// against a map for each tier: through the index's growth, its slots left
// without tiers and taken again, and entries shared and then cleared on one
// side.
TEST(CommentsTable, TiersAnswerAsSeparateMapsThroughGrowthAndClears) {
  // Few keys for 20000 rounds, about 50 rounds per key, so repeated adds and refilled slots are
  // common.
  constexpr std::uint32_t kKeys = 400;
  // Two blank notes and two real ones, so adds from own pages reach both pairs of tiers.
  const std::string_view comments[] = {"", kNoComment, "note one", "note two"};
  using Model =
      std::array<std::map<std::string, std::pair<std::string, std::uint32_t>>, kNoteTiers>;
  // For each tier, the lower-case address with the comment and origin that were added first.
  Model model;
  CommentsTable table;
  // A fixed seed makes a failing round come back on the next run.
  std::uint32_t random = 12345;
  const auto next = [&](std::uint32_t below) {
    random = random * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short cycles, so they are dropped before the
    // remainder is taken.
    return (random >> 8) % below;
  };
  const auto urlOf = [](std::uint32_t key, bool upper) {
    const std::string url = "http://m.example/" + std::to_string(key);
    return upper ? ToUpperAscii(url) : url;
  };
  // Asks the tiers in upper case for odd keys, while the model is always asked in lower case. A
  // failed ASSERT returns from this lambda only, and the rounds go on.
  const auto check = [&](std::uint32_t key) {
    const std::string url = urlOf(key, false);
    std::optional<std::string> first;
    for (std::size_t tier = 0; tier < kNoteTiers; ++tier) {
      const auto found = table.In(static_cast<NoteTier>(tier), urlOf(key, key % 2));
      const auto wanted = model[tier].find(url);
      ASSERT_EQ(found.has_value(), wanted != model[tier].end()) << url << " in " << tier;
      if (!found) continue;
      ASSERT_EQ(found->comment, wanted->second.first) << url << " in " << tier;
      ASSERT_EQ(found->origin, wanted->second.second) << url << " in " << tier;
      // The tiers are numbered in the order a link looks for its note, so the first hit is what
      // Find must answer.
      if (!first) first = wanted->second.first;
    }
    ASSERT_EQ(table.Find(url), first) << url;
  };
  const auto checkAll = [&] {
    std::size_t size = 0, realBytes = 0;
    for (std::size_t tier = 0; tier < kNoteTiers; ++tier) {
      size += model[tier].size();
      const auto t = static_cast<NoteTier>(tier);
      // The tier decides, not the text: a blank note added straight to Own counts its length here.
      // A shared note counts in both tiers, so "note one" adds 16 bytes, not 8.
      if (t == NoteTier::Own || t == NoteTier::Carried || t == NoteTier::Stored)
        for (const auto& [url, entry] : model[tier]) realBytes += entry.first.size();
    }
    ASSERT_EQ(table.Size(), size);
    ASSERT_EQ(table.RealNoteBytes(), realBytes);
    for (std::uint32_t key = 0; key < kKeys; ++key) check(key);
  };
  for (int round = 0; round < 20000; ++round) {
    SCOPED_TRACE(round);
    // Out of 100, 2 values clear a tier, 68 add from an own page and 30 add to a single tier.
    const std::uint32_t what = next(100);
    const std::uint32_t key = next(kKeys);
    const std::string url = urlOf(key, false);
    const std::string_view comment = comments[next(4)];
    const std::uint32_t origin = next(3);
    if (what < 2) {
      const auto tier = static_cast<NoteTier>(next(kNoteTiers));
      table.Clear(tier);
      model[static_cast<std::size_t>(tier)].clear();
      // A clear can harm an entry of any key through the shared index, so the full check follows
      // at once.
      checkAll();
      continue;
    }
    if (what < 70) {
      table.AddFromOwnPage(table.Prepare(urlOf(key, next(2))), comment, origin);
      const bool real = IsRealNote(comment);
      // try_emplace leaves an existing entry alone, which is the table's rule that the first add
      // wins. It applies to each of the two tiers separately: one may take the note while the
      // other keeps an older one.
      model[static_cast<std::size_t>(real ? NoteTier::Carried : NoteTier::Blank)].try_emplace(
          url, comment, origin);
      model[static_cast<std::size_t>(real ? NoteTier::Own : NoteTier::OwnBlank)].try_emplace(
          url, comment, origin);
    } else {
      // Here a comment may land in any tier, even a blank one in Own, which an own page would not
      // do.
      const std::size_t tier = next(kNoteTiers);
      // The model goes first; whether it took the entry is what Add must report.
      const bool added = model[tier].try_emplace(url, comment, origin).second;
      ASSERT_EQ(table.Add(static_cast<NoteTier>(tier), urlOf(key, next(2)), comment, origin),
                added);
    }
    // The cheap check of the key just touched runs after each add; the full one, over 400 keys,
    // runs every 500 rounds.
    check(key);
    if (round % 500 == 0) checkAll();
  }
  checkAll();
}

}  // namespace
}  // namespace marlgate
