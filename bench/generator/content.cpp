/*
 * Makes addresses, titles, names and text out of fixed word lists and a seeded generator, so equal
 * seeds give equal inputs. There are two kinds of function. LinkUrl, LinkTitle and Stamp depend on
 * the index alone, which lets separate writers agree on a link without sharing anything. The
 * others draw from the caller's generator and advance it, so adding or reordering such calls
 * changes everything generated after them.
 */
#include "content.h"

#include <array>

namespace marlgate::bench {

namespace {

// Each word must begin with a lower-case ASCII letter, since EnglishTitle capitalises it by
// arithmetic on that letter.
constexpr std::array<std::string_view, 48> kEnglishWords = {
    "news",     "travel",  "music",   "recipe",   "garden", "linux",   "kernel",   "weather",
    "library",  "archive", "photo",   "review",   "guide",  "market",  "science",  "history",
    "museum",   "station", "river",   "mountain", "coffee", "bicycle", "language", "python",
    "compiler", "theory",  "journal", "forum",    "daily",  "notes",   "project",  "design",
    "open",     "source",  "tokyo",   "osaka",    "kyoto",  "train",   "map",      "shop",
    "book",     "film",    "game",    "sport",    "health", "school",  "office",   "home"};

constexpr std::array<std::string_view, 32> kJapaneseWords = {
    "ニュース", "天気",   "旅行",     "音楽",       "料理",   "図書館", "写真", "地図",
    "東京",     "大阪",   "京都",     "電車",       "時刻表", "辞書",   "日記", "仕事",
    "趣味",     "映画",   "研究",     "大学",       "会社",   "買い物", "健康", "子供",
    "ゲーム",   "掲示板", "リンク集", "お気に入り", "技術",   "情報",   "案内", "資料"};

constexpr std::array<std::string_view, 16> kCommonFolderNames = {
    "Misc", "News",     "Tools",      "Work",     "Linux", "Reference", "Shopping", "Travel",
    "仕事", "ニュース", "お気に入り", "Unsorted", "Music", "Old",       "Imported", "資料"};

constexpr std::array<std::string_view, 6> kTopLevelDomains = {".com",   ".org", ".net",
                                                              ".co.jp", ".jp",  ".example"};

constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string_view EnglishWord(Random& random) {
  return kEnglishWords[random.Below(kEnglishWords.size())];
}
std::string_view JapaneseWord(Random& random) {
  return kJapaneseWords[random.Below(kJapaneseWords.size())];
}

// The host number is the seed, so one number gives the same domain for every link. Two numbers may
// still draw the same domain.
std::string Domain(std::uint64_t host) {
  Random random(host);
  std::string domain = random.Percent(60) ? "www." : "";
  domain.append(EnglishWord(random));
  domain.append(EnglishWord(random));
  domain.append(kTopLevelDomains[random.Below(kTopLevelDomains.size())]);
  return domain;
}

std::string EnglishTitle(Random& random) {
  std::string title;
  const std::size_t words = 1 + random.Below(5);
  for (std::size_t i = 0; i < words; ++i) {
    if (i) title.push_back(' ');
    std::string_view word = EnglishWord(random);
    // Moves the letter from the lower-case to the upper-case range, so "news" becomes "News".
    title.push_back(static_cast<char>(word[0] - 'a' + 'A'));
    title.append(word.substr(1));
  }
  return title;
}

// Joins one to four whole words with a dot or a particle and no blanks. Words are never cut, so
// the multi-byte characters stay intact.
std::string JapaneseTitle(Random& random) {
  std::string title;
  const std::size_t words = 1 + random.Below(4);
  for (std::size_t i = 0; i < words; ++i) {
    if (i) title.append(random.Percent(50) ? "・" : "の");
    title.append(JapaneseWord(random));
  }
  return title;
}

}  // namespace

// Seeds its own generator from the index. LinkTitle mixes in a different constant, so the title's
// draws do not follow those of the address.
std::string LinkUrl(std::uint64_t index) {
  Random random(Mix(index ^ 0x75726cULL));
  // A few thousand hosts, so many links share one, as in real files.
  std::string url = random.Percent(70) ? "https://" : "http://";
  url.append(Domain(random.Below(4000)));
  url.push_back('/');
  url.append(EnglishWord(random));
  url.push_back('/');
  url.append(EnglishWord(random));
  url.push_back('-');
  // The index in the path keeps addresses apart even where host and words coincide.
  url.append(std::to_string(index));
  url.append(".html");
  if (random.Percent(20)) {
    url.append("?ref=");
    url.append(EnglishWord(random));
    // The ampersand is already a character reference, so the HTML writers can print the address as
    // it is.
    url.append("&amp;id=");
    url.append(std::to_string(random.Below(100000)));
  }
  return url;
}

std::string LinkTitle(std::uint64_t index) {
  Random random(Mix(index ^ 0x7469746cULL));
  // About 1% of titles are empty, 30% Japanese, 10% mixed, 5% two English parts around a character
  // reference, and the remaining 54% plain English.
  const std::size_t kind = random.Below(100);
  if (kind < 1) return "";
  if (kind < 31) return JapaneseTitle(random);
  if (kind < 41) return EnglishTitle(random) + " - " + JapaneseTitle(random);
  if (kind < 46) return EnglishTitle(random) + " &amp; " + EnglishTitle(random);
  return EnglishTitle(random);
}

std::string FolderName(Random& random) {
  // Half the names come from the common list. The second draw splits the rest, giving about 20%
  // Japanese names and 30% English ones with a number from 0 to 999.
  if (random.Percent(50))
    return std::string(kCommonFolderNames[random.Below(kCommonFolderNames.size())]);
  if (random.Percent(40)) return JapaneseTitle(random);
  return EnglishTitle(random) + " " + std::to_string(random.Below(1000));
}

// Zero words give an empty string.
std::string Sentence(Random& random, std::size_t words) {
  std::string text;
  for (std::size_t i = 0; i < words; ++i) {
    if (i) text.push_back(' ');
    text.append(random.Percent(25) ? JapaneseWord(random) : EnglishWord(random));
  }
  return text;
}

// Between 300 and 799 random characters follow the fixed head, before the closing padding.
std::string IconData(Random& random) {
  std::string data = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQ";
  const std::size_t length = 300 + random.Below(500);
  for (std::size_t i = 0; i < length; ++i) data.push_back(kBase64[random.Below(kBase64.size())]);
  data.append("==");
  return data;
}

// Index 0 gives 1400000000 and each further index adds 37, so no two indexes share a stamp.
unsigned long long Stamp(std::uint64_t index) { return 1'400'000'000ULL + index * 37; }

}  // namespace marlgate::bench
