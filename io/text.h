// Character-level helpers shared by every reader and writer.
//
// Texts are UTF-8 in std::string. Rules that count characters count code
// points; a byte that is not part of valid UTF-8 counts as one character and
// is kept unchanged. "Ignoring letter case" always means ASCII case.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace marlgate {

inline constexpr std::size_t npos = std::string_view::npos;

// Number of bytes of the character that starts at `pos` (1 for an invalid byte).
std::size_t CharLengthAt(std::string_view s, std::size_t pos);

// Byte offset behind the first `n` characters (s.size() when it has fewer).
namespace detail {
std::size_t OffsetOfCharFrom(std::string_view s, std::size_t pos, std::size_t n);
}
// ASCII, the common case, needs no decoding: counted here, inline; up to
// sixteen ASCII characters at once.
inline std::size_t OffsetOfChar(std::string_view s, std::size_t n) {
  constexpr std::size_t kWord = sizeof(std::uint64_t);
  if (n > 0 && n <= 2 * kWord && s.size() >= 2 * kWord) {
    std::uint64_t first = 0, second = 0;
    std::memcpy(&first, s.data(), kWord);
    std::memcpy(&second, s.data() + kWord, kWord);
    // The bytes of the first n characters, in the order they lie in memory.
    const auto bytesOf = [](std::size_t count) -> std::uint64_t {
      if (count == 0) return 0;
      const std::uint64_t all = ~std::uint64_t{0};
      if (count >= kWord) return all;
      return std::endian::native == std::endian::little ? all >> (64 - 8 * count)
                                                        : all << (64 - 8 * count);
    };
    const std::uint64_t ascii =
        (first & bytesOf(n)) | (second & bytesOf(n > kWord ? n - kWord : 0));
    if ((ascii & 0x8080808080808080ull) == 0) return n;
  }
  std::size_t pos = 0;
  for (; n > 0 && pos < s.size() && static_cast<unsigned char>(s[pos]) < 0x80; --n) ++pos;
  return n == 0 || pos == s.size() ? pos : detail::OffsetOfCharFrom(s, pos, n);
}

std::size_t CharCount(std::string_view s);

// The text without its first `n` characters.
inline std::string_view DropChars(std::string_view s, std::size_t n) {
  return s.substr(OffsetOfChar(s, n));
}
// The first `n` characters of the text.
inline std::string_view TakeChars(std::string_view s, std::size_t n) {
  return s.substr(0, OffsetOfChar(s, n));
}
// The text without its last `n` characters (empty when it has fewer).
std::string_view DropLastChars(std::string_view s, std::size_t n);

// A name or path from another program's file as it is shown in a message
// or a listing: tab, line feed and carriage return as "\t", "\n", "\r", the
// other control characters (C0, DEL, and the bytes of U+0080 to U+009F) as
// "\xHH", so it can forge no line or column, nor drive a terminal.
std::string ShownEscaped(std::string_view text);

// Appends one code point (at most U+10FFFF) encoded as UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

constexpr char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
constexpr char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
constexpr bool IsAsciiLetter(char c) { return ToUpperAscii(c) >= 'A' && ToUpperAscii(c) <= 'Z'; }
constexpr bool IsAsciiAlphanumeric(char c) { return (c >= '0' && c <= '9') || IsAsciiLetter(c); }
// The blanks HTML allows between a tag's parts, tested without a search:
// readers of pages pass every character of every anchor here.
constexpr bool IsHtmlBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}
std::string ToLowerAscii(std::string_view s);
std::string ToUpperAscii(std::string_view s);

constexpr bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
  return true;
}
constexpr bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}
constexpr bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

// First occurrence of `needle` at or after `from`, ASCII case ignored; npos if none.
std::size_t FindNoCase(std::string_view haystack, std::string_view needle, std::size_t from = 0);

// The total length of texts given as consecutive parts.
std::size_t TotalSize(std::span<const std::string_view> parts);
// The parts as one text, built in one allocation.
std::string Joined(std::span<const std::string_view> parts);

// The text with the character references bookmark files use ("&amp;",
// "&#26085;", "&#x263A;") decoded; one that is not such a reference stays
// as written.
std::string DecodeCharacterReferences(std::string_view text);
// The same, appended to `out` (whose memory is used again).
void AppendDecodedCharacterReferences(std::string& out, std::string_view text);

// Blanks are space characters only.
std::string_view TrimBlanks(std::string_view s);
// Spaces and tabs, as in the lines of files people write by hand.
std::string_view TrimSpacesAndTabs(std::string_view s);
// Bookmark files indent deeply: blanks are skipped eight at a time.
inline std::string_view TrimLeadingBlanks(std::string_view s) {
  std::size_t first = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kEightBlanks = 0x2020202020202020ull;
    for (; first + sizeof(std::uint64_t) <= s.size(); first += sizeof(std::uint64_t)) {
      std::uint64_t word = 0;
      std::memcpy(&word, s.data() + first, sizeof word);
      if (const std::uint64_t other = word ^ kEightBlanks)
        return s.substr(first + static_cast<std::size_t>(std::countr_zero(other)) / 8);
    }
  }
  while (first < s.size() && s[first] == ' ') ++first;
  return s.substr(first);
}

}  // namespace marlgate
