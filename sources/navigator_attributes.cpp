#include "sources/navigator_attributes.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#include "core/constants.h"
#include "io/text.h"
#include "sources/navigator_bytes.h"

namespace marlgate {

namespace {

constexpr std::size_t kWord = sizeof(std::uint64_t);
constexpr std::uint64_t kEightZeros = 0x3030303030303030ull;  // "00000000"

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

// Exporters write the names in capitals: compared as they are first.
bool Named(std::string_view name, std::string_view capitals) {
  return name.size() == capitals.size() && (name == capitals || EqualsNoCase(name, capitals));
}
constexpr std::string_view kAdded = "ADD_DATE", kChanged = "LAST_MODIFIED", kTags = "TAGS";

}  // namespace

TagAttributes::TagAttributes(const char* floor, const char* at, const char* end,
                             std::string& tags) {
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

void TagAttributes::Take(std::string_view name, std::string_view value, std::string& tags) {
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

}  // namespace marlgate
