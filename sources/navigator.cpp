#include "sources/navigator.h"

#include <sys/stat.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/constants.h"
#include "core/selector.h"
#include "io/lines.h"
#include "io/text.h"

namespace marlgate {

namespace {

constexpr std::string_view kSeparatorTag = "<hr";
constexpr std::string_view kHeadingTag = "<h1";
constexpr std::string_view kHeadingEnd = "</h1>";
constexpr std::size_t kAnchorOpeningLength = 9;  // <A HREF="
constexpr std::size_t kWord = sizeof(std::uint64_t);
constexpr std::uint64_t kEightZeros = 0x3030303030303030ull;  // "00000000"

// The first byte in [at, end) that is `a` or `b`, or null: one walk finds
// whichever of two bytes comes first (a value's closing quote or the tag's
// end). Inline, as most of these searches end within a few bytes; past its
// first thirty-two bytes a text may be long (icons come as data addresses,
// an address can be megabytes): passed over sixty-four bytes a step, or for
// one byte in a long line by the C library's memchr. The bytes from `floor` (at
// most `at`) may be read, so that the last few bytes before `end` take one
// step as well.
[[gnu::always_inline]] inline const char* FindEither(const char* floor, const char* at,
                                                     const char* end, char a, char b) {
#if defined(__SSE2__)
  const __m128i wantedA = _mm_set1_epi8(a), wantedB = _mm_set1_epi8(b);
  const auto matches = [&](const char* from) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    return _mm_or_si128(_mm_cmpeq_epi8(bytes, wantedA), _mm_cmpeq_epi8(bytes, wantedB));
  };
  const auto hits = [&](const char* from) {
    return static_cast<unsigned>(_mm_movemask_epi8(matches(from)));
  };
  if (end - at >= 32) {
    if (const unsigned found = hits(at) | hits(at + 16) << 16) return at + __builtin_ctz(found);
    at += 32;
    constexpr std::ptrdiff_t kLong = 1024;
    if (a == b && end - at >= kLong)
      return static_cast<const char*>(std::memchr(at, a, std::size_t(end - at)));
  }
  for (; end - at >= 32; at += 32)
    if (const unsigned found = hits(at) | hits(at + 16) << 16) return at + __builtin_ctz(found);
  if (end - at >= 16) {
    if (const unsigned found = hits(at)) return at + __builtin_ctz(found);
    at += 16;
  }
  if (at == end) return nullptr;
  if (end - floor >= 16) {
    // The sixteen bytes that end at `end`, those before `at` shifted out.
    const unsigned found = hits(end - 16) >> (16 - (end - at));
    return found != 0 ? at + __builtin_ctz(found) : nullptr;
  }
#endif
  for (; at < end; ++at)
    if (*at == a || *at == b) return at;
  return nullptr;
}

// Blanks and tabs: Safari and Scuttle indent with tabs. Sixteen bytes a step
// where the processor allows: every line is indented, nine levels deep with
// four blanks each.
[[gnu::always_inline]] inline std::string_view TrimIndent(std::string_view line) {
  const char* at = line.data();
  const char* const end = at + line.size();
#if defined(__SSE2__)
  const __m128i blank = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t');
  for (; end - at >= 16; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const int indent =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, blank), _mm_cmpeq_epi8(bytes, tab)));
    if (indent != 0xFFFF) {
      at += __builtin_ctz(~static_cast<unsigned>(indent));
      return {at, static_cast<std::size_t>(end - at)};
    }
  }
#endif
  while (at < end && (*at == ' ' || *at == '\t')) ++at;
  return {at, static_cast<std::size_t>(end - at)};
}

// The line starts with the tag `name` ("<hr"), with or without attributes.
bool OpensTag(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || !StartsWithNoCase(line, name)) return false;
  const char next = line[name.size()];
  return next == '>' || next == ' ' || next == '\t';
}

// Separators and headings before the entry of a line, from the first
// one on; the rest of the line, its indent trimmed.
[[gnu::noinline]] std::string_view DropSeparatorsAndHeadings(std::string_view line) {
  for (;;) {
    std::size_t end = npos;
    if (OpensTag(line, kSeparatorTag)) {
      end = line.find('>');
      if (end != npos) ++end;
    } else if (OpensTag(line, kHeadingTag)) {
      end = FindNoCase(line, kHeadingEnd);
      if (end != npos) end += kHeadingEnd.size();
    }
    if (end == npos) return line;
    line = TrimIndent(line.substr(end));
    if (line.size() < 2 || line[0] != '<' || ToLowerAscii(line[1]) != 'h') return line;
  }
}

// What stands before the entry of a line: separators (Firefox writes one,
// titled or not, on the line of the next entry) and a heading that some
// exporters put on the line of the first entry.
[[gnu::always_inline]] inline std::string_view DropLeadingMarkup(std::string_view line) {
  line = TrimIndent(line);
  // Most lines start with another tag than these two.
  if (line.size() < 2 || line[0] != '<' || (line[1] | 0x20) != 'h') return line;
  return DropSeparatorsAndHeadings(line);
}

// The text after the first `open` up to the next `close` (the rest of the
// text when there is no `close`); empty when there is no `open`.
template <typename Close>
std::string_view CutAfter(std::string_view text, char open, Close close) {
  const std::size_t start = text.find(open);
  if (start == npos) return {};
  const std::string_view rest = text.substr(start + 1);
  return rest.substr(0, rest.find(close));
}

// Whether each of eight bytes is a decimal digit: below "0" borrows into
// its high bit, above "9" carries into it (a carry or borrow between bytes
// comes only from a byte that is found out itself).
constexpr bool AllDigits(std::uint64_t word) {
  return (((word - kEightZeros) | (word + 0x4646464646464646ull)) & 0x8080808080808080ull) == 0;
}

// Eight decimal digits, the first in the lowest byte, as their number, all
// at once: pairs, then fours, then all eight.
constexpr std::uint64_t DigitsValue(std::uint64_t word) {
  word -= kEightZeros;
  word = (word * 10 + (word >> 8)) & 0x00FF00FF00FF00FFull;
  word = (word * 100 + (word >> 16)) & 0x0000FFFF0000FFFFull;
  return (word * 10000 + (word >> 32)) & 0xFFFFFFFFull;
}

// The same, nothing when one of the bytes is no digit.
std::optional<std::uint64_t> EightDigits(std::uint64_t word) {
  if (!AllDigits(word)) return std::nullopt;
  return DigitsValue(word);
}

std::uint64_t LoadWord(const char* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// A date attribute of an export: seconds since 1970. Some programs write
// milliseconds or microseconds; a number too large for seconds is read so.
std::int64_t ExportDate(std::string_view digits) {
  // At most 18 digits: no overflow to check digit by digit (every link has
  // two dates, so this is on the read's path).
  if (digits.empty() || digits.size() > 18) return 0;
  std::int64_t value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Seconds of these decades, the dates of nearly every export.
    constexpr std::size_t kSecondsDigits = 10;
    if (digits.size() == kSecondsDigits) {
      const auto eight = EightDigits(LoadWord(digits.data()));
      const auto tens = static_cast<unsigned>(static_cast<unsigned char>(digits[8]) - '0');
      const auto ones = static_cast<unsigned>(static_cast<unsigned char>(digits[9]) - '0');
      if (!eight || tens > 9 || ones > 9) return 0;
      return static_cast<std::int64_t>(*eight * 100 + tens * 10 + ones);
    }
    for (; digits.size() >= kWord; digits.remove_prefix(kWord)) {
      const auto eight = EightDigits(LoadWord(digits.data()));
      if (!eight) return 0;
      value = value * 100000000 + static_cast<std::int64_t>(*eight);
    }
  }
  for (char c : digits) {
    const auto digit = static_cast<unsigned>(static_cast<unsigned char>(c) - '0');
    if (digit > 9) return 0;
    value = value * 10 + digit;
  }
  constexpr std::int64_t kLargestSeconds = INT64_C(99999999999);  // the year 5138
  if (value > kLargestSeconds * 1000) return value / 1000000;
  if (value > kLargestSeconds) return value / 1000;
  return value;
}

// Eight bytes as LoadWord gives them on a little-endian machine.
constexpr std::uint64_t WordOf(std::string_view eight) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < kWord; ++i)
    word |= std::uint64_t{static_cast<unsigned char>(eight[i])} << (8 * i);
  return word;
}

// Whether the eight bytes at `at` are `lower`, letters in either case: the
// letters' bytes take their lower-case bit, and no byte but a letter's own
// capital turns into a letter so.
bool IsWordNoCase(const char* at, std::string_view lower) {
  std::uint64_t letters = 0;
  for (std::size_t i = 0; i < kWord; ++i)
    if (lower[i] >= 'a' && lower[i] <= 'z') letters |= std::uint64_t{0x20} << (8 * i);
  return (LoadWord(at) | letters) == WordOf(lower);
}

// A date as nearly every export writes it, ADD_DATE="…" or LAST_MODIFIED="…"
// with ten digits (seconds of these decades), taken without a search; gives
// the byte behind its closing quote, or null for anything else, which is
// left to the walk below (it would take this one the same way).
const char* QuickDate(const char* at, const char* end, NodeDates& dates) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::ptrdiff_t kQuotedSeconds = 13;  // ="0123456789"
    constexpr std::ptrdiff_t kAddedName = 8, kChangedName = 13;
    std::int64_t* date = nullptr;
    const char* value = nullptr;  // its "="
    if (end - at < kAddedName + kQuotedSeconds) return nullptr;
    const char first = static_cast<char>(*at | 0x20);
    if (first == 'a' && IsWordNoCase(at, "add_date")) {
      date = &dates.added;
      value = at + kAddedName;
    } else if (first == 'l' && end - at >= kChangedName + kQuotedSeconds &&
               IsWordNoCase(at, "last_mod") && IsWordNoCase(at + 5, "modified")) {
      date = &dates.changed;
      value = at + kChangedName;
    } else {
      return nullptr;
    }
    // The first eight digits, and the last eight: all ten seen.
    const std::uint64_t leading = LoadWord(value + 2), trailing = LoadWord(value + 4);
    if (value[0] != '=' || value[1] != '"' || value[12] != '"' || !AllDigits(leading) ||
        !AllDigits(trailing))
      return nullptr;
    const std::uint64_t lastTwo = trailing - kEightZeros;  // the ninth and tenth in its top bytes
    *date = static_cast<std::int64_t>(DigitsValue(leading) * 100 + (lastTwo >> 48 & 0xFF) * 10 +
                                      (lastTwo >> 56));
    return value + kQuotedSeconds;
  }
  return nullptr;
}

// The attributes of a tag, from behind its name or its first value up to
// its ">" (the first one from there): the dates and, for a link, the tags.
// Values are quoted; a value is passed over whole, however long (icons come
// as data addresses). One walk over the bytes finds both the attributes and
// the tag's end.
class TagAttributes {
 public:
  // The line's bytes from `floor` to `end` may be read.
  TagAttributes(const char* floor, const char* at, const char* end, std::string& tags) {
    for (;;) {
      while (at < end && IsHtmlBlank(*at)) ++at;
      // Most tags end right behind their last value.
      if (at < end && *at == '>') {
        close = at;
        return;
      }
      if (const char* const next = QuickDate(at, end, dates)) {
        at = next;
        continue;
      }
      const char* const equals = FindEither(floor, at, end, '=', '>');
      if (!equals || *equals == '>') {
        close = equals;
        return;
      }
      // A value without quotes ends the attributes that are read.
      if (equals + 1 == end || equals[1] != '"') {
        close = FindEither(floor, equals + 1, end, '>', '>');
        return;
      }
      const char* const value = equals + 2;
      const char* const quote = FindEither(floor, value, end, '"', '>');
      if (!quote || *quote == '>') {
        close = quote;
        return;
      }
      Take({at, std::size_t(equals - at)}, {value, std::size_t(quote - value)}, tags);
      at = quote + 1;
    }
  }
  NodeDates dates;
  const char* close = nullptr;  // the tag's ">"; null when the line has none

 private:
  // Exporters write the names in capitals: compared as they are first.
  static bool Named(std::string_view name, std::string_view capitals) {
    return name.size() == capitals.size() && (name == capitals || EqualsNoCase(name, capitals));
  }
  static constexpr std::string_view kAdded = "ADD_DATE", kChanged = "LAST_MODIFIED", kTags = "TAGS";
  void Take(std::string_view name, std::string_view value, std::string& tags) {
    static_assert(kAdded.size() != kChanged.size() && kTags.size() != kAdded.size() &&
                  kTags.size() != kChanged.size());
    if (name.size() == kAdded.size()) {
      if (Named(name, kAdded)) dates.added = ExportDate(value);
    } else if (name.size() == kChanged.size()) {
      if (Named(name, kChanged)) dates.changed = ExportDate(value);
    } else if (Named(name, kTags)) {
      // Firefox writes them joined by ",".
      tags.clear();
      for (std::size_t from = 0; from <= value.size();) {
        const std::size_t comma = std::min(value.find(',', from), value.size());
        if (comma > from)
          tags.append(tags.empty() ? "" : kTagSeparator).append(value.substr(from, comma - from));
        from = comma + 1;
      }
    }
  }
};

class NavigatorReader {
 public:
  explicit NavigatorReader(State& state) : tree_(state) {}

  void Line(std::string_view line) {
    floor_ = line.data();
    line = DropLeadingMarkup(line);
    // "<dt" and "</d", told apart by their second character.
    if (line.size() < 3 || line[0] != '<') return;
    const char second = line[1], third = line[2];
    if (IsLetterNoCase(second, 'd') && IsLetterNoCase(third, 't')) {
      DefinitionTerm(DropChars(line, 4));
    } else if (second == '/' && IsLetterNoCase(third, 'd')) {
      tree_.CloseFolder();
    }
    // "<dl", "<dd" and everything else carry nothing.
  }

  void Finish() { tree_.Finish(); }
  void ShowLastLink() { tree_.ShowLastLink(); }

 private:
  // `c` is the letter `lower` in either case.
  static bool IsLetterNoCase(char c, char lower) { return (c | 0x20) == lower; }

  void DefinitionTerm(std::string_view rest) {
    if (rest.size() < 2 || rest[0] != '<') return;
    if (IsLetterNoCase(rest[1], 'h')) {
      const std::size_t gt = rest.find('>');
      const std::size_t name = std::min(rest.find(' '), gt);
      NodeDates dates;
      // The walk from the name's end stops at the same ">".
      if (gt != npos)
        dates = TagAttributes(floor_, rest.data() + name, rest.data() + rest.size(), tags_).dates;
      tree_.OpenFolder(CutAfter(rest, '>', std::string_view("</")), dates);
    } else if (IsLetterNoCase(rest[1], 'a')) {
      Link(rest);
    }
  }

  void Link(std::string_view rest) {
    const std::string_view address = DropChars(rest, kAnchorOpeningLength);
    const char* const end = rest.data() + rest.size();
    const char* const quote = FindEither(floor_, address.data(), end, '"', '"');
    // Without a closing quote the previous link's address stands.
    if (!quote) return tree_.RepeatLink(CutAfter(rest, '>', '<'));
    const std::string_view url(address.data(), std::size_t(quote - address.data()));
    // The title follows the tag's ">", which comes behind the address:
    // browsers export bookmarklets with raw ">" and "<" in their addresses.
    tags_.clear();
    const TagAttributes attributes(floor_, quote + 1, end, tags_);
    if (!attributes.close) return tree_.AddLink(url, {});
    const char* const title = attributes.close + 1;
    const char* const titleEnd = FindEither(floor_, title, end, '<', '<');
    tree_.AddLink(url, {title, std::size_t((titleEnd ? titleEnd : end) - title)},
                  {attributes.dates, tags_});
  }

  NavigatorTree tree_;
  std::string tags_;             // of the current line
  const char* floor_ = nullptr;  // where the current line starts
};

}  // namespace

NavigatorTree::NavigatorTree(State& state)
    : state_(state), status_(state), current_(RootNode(state)) {}

void NavigatorTree::OpenFolder(std::string_view name, NodeDates dates) {
  AddWaitingLinks();  // folder keys are looked up among all keys
  const std::string key = MakeFolderKey(state_, name);
  if (current_) {
    const auto added = state_.tree.AddChild(*current_, key, name);
    if (added && (dates.added || dates.changed)) state_.tree.SetDates(*added, dates);
  }
  // The heading opens this key whether or not the add went through.
  current_ = state_.tree.Item(key);
}

// Links wait a few link lines before they are added: their places in the
// tree's index are fetched from memory meanwhile, instead of the read
// waiting for each. Each keeps its folder; nothing looks at the links of
// the tree in between, and they are added in file order. Address and title
// go straight to the tree's storage, so the wait costs no copy.
void NavigatorTree::AddLink(std::string_view url, std::string_view title,
                            const LinkDetails& details) {
  if (waiting_ == kLookAhead) AddOldestLink();
  WaitingLink& link = links_[(oldest_ + waiting_++) % kLookAhead];
  link.parent = current_;
  link.kept = state_.tree.Keep(url, title);
  link.dates = details.dates;
  // Tags are rare: most links leave the copy's buffer alone.
  if (details.tags.empty())
    link.tags.clear();
  else
    link.tags.assign(details.tags);
  status_.Read(link.kept.text);
}

// The title lies in the line just read, which goes with the next fill.
void NavigatorTree::RepeatLink(std::string_view title) { status_.ReadPassing(title); }

void NavigatorTree::ShowLastLink() { status_.ShowLast(); }

void NavigatorTree::Finish() {
  AddWaitingLinks();
  ShowLastLink();
}

void NavigatorTree::AddOldestLink() {
  const WaitingLink& link = links_[oldest_];
  if (link.parent) {
    const auto added = state_.tree.AddChild(*link.parent, link.kept);
    if (added && (link.dates.added || link.dates.changed)) state_.tree.SetDates(*added, link.dates);
    if (added && !link.tags.empty()) state_.tree.SetTags(*added, link.tags);
  }
  oldest_ = (oldest_ + 1) % kLookAhead;
  --waiting_;
}

void NavigatorTree::AddWaitingLinks() {
  while (waiting_ > 0) AddOldestLink();
}

void NavigatorTree::CloseFolder() {
  if (!current_) return;
  if (const auto parent = state_.tree.Parent(*current_)) current_ = parent;
}

namespace {

// Every node has a line of its own: the share of node lines among the first
// bytes of the file, over the file's size, tells closely how many nodes to
// make room for (their index is sized from it: an estimate of every line
// would double it).
std::size_t EstimateNodes(std::string_view start, std::size_t fileSize) {
  constexpr std::size_t kSample = 256 * 1024;
  if (start.size() > kSample) start = start.substr(0, kSample);
  // A line cut off by the sample's end still counts with the bytes it has
  // there: left out, a long line behind a short first one (an address of
  // megabytes) left a sample of a few bytes, and room for millions of nodes.
  LineSplitter lines(start);
  std::size_t nodes = 0;
  for (std::string_view line; lines.Next(line);)
    nodes += StartsWithNoCase(DropLeadingMarkup(line), "<dt");
  if (start.empty()) return 0;
  const double perByte = static_cast<double>(nodes + 1) / static_cast<double>(start.size());
  // A thirty-second more, for a file whose later folders hold more links.
  const auto estimate = static_cast<std::size_t>(perByte * static_cast<double>(fileSize));
  return estimate + estimate / 32 + 64;
}

std::size_t FileSize(int fd) {
  struct stat st {};
  return fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size)
                                                            : 0;
}

}  // namespace

void ReadNavigatorBookmarks(State& state) { ReadNavigatorFile(state, state.navigatorBookmarkPath); }

void ReadNavigatorFile(State& state, const std::string& path) {
  ShowOutcomeUnlessMissing(state, TryReadNavigatorFile(state, path));
}

Outcome TryReadNavigatorFile(State& state, const std::string& path) {
  return TryReadNavigatorFile(state, path, FileDescriptor(OpenRegularFile(path)));
}

Outcome TryReadNavigatorFile(State& state, const std::string& path, FileDescriptor opened) {
  ResetTree(state);
  const std::size_t size = FileSize(opened.get());
  LineReader file(std::move(opened));
  if (size > 0) state.tree.Reserve(EstimateNodes(file.Ahead(), size));
  NavigatorReader reader(state);
  for (std::string_view line; file.Next(line);) reader.Line(line);
  if (file.Failed()) {
    // Part of the file is no bookmark file: no tree, so that no conversion
    // drops the links that were not read.
    reader.ShowLastLink();
    state.tree.Clear();
    return EndFailedRead(state, CanNotOpen(path));
  }
  reader.Finish();
  FinishReading(state);
  if (!file.IsOpen()) return SourceNotThere(path);
  return Outcome::Done();
}

}  // namespace marlgate
