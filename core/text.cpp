#include "core/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace marlgate {

namespace {
constexpr bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Bytes of a well-formed UTF-8 sequence starting with `lead`, with the
// allowed range of its second byte; 1 with an empty range for anything else.
struct SequenceShape {
  std::size_t length;
  unsigned char secondLow, secondHigh;
};

constexpr SequenceShape ShapeOf(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};  // no UTF-16 surrogates
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {1, 0, 0};
}
}  // namespace

std::size_t CharLengthAt(std::string_view s, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(s[pos]);
  if (lead < 0x80) return 1;
  const SequenceShape shape = ShapeOf(lead);
  if (shape.length == 1 || pos + shape.length > s.size()) return 1;
  const auto second = static_cast<unsigned char>(s[pos + 1]);
  if (second < shape.secondLow || second > shape.secondHigh) return 1;
  for (std::size_t i = 2; i < shape.length; ++i)
    if (!IsContinuation(static_cast<unsigned char>(s[pos + i]))) return 1;
  return shape.length;
}

namespace detail {
std::size_t OffsetOfCharFrom(std::string_view s, std::size_t pos, std::size_t n) {
  for (; n > 0 && pos < s.size(); --n) pos += CharLengthAt(s, pos);
  return pos;
}
}  // namespace detail

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

std::size_t CharCount(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < s.size(); pos += CharLengthAt(s, pos)) ++count;
  return count;
}

std::string_view DropLastChars(std::string_view s, std::size_t n) {
  const std::size_t count = CharCount(s);
  return count <= n ? std::string_view() : TakeChars(s, count - n);
}

std::string ToLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToLowerAscii(c);
  return out;
}

std::string ToUpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToUpperAscii(c);
  return out;
}

std::size_t FindNoCase(std::string_view haystack, std::string_view needle, std::size_t from) {
  if (needle.empty()) return from <= haystack.size() ? from : npos;
  if (haystack.size() < needle.size() || from > haystack.size() - needle.size()) return npos;
  const char lowerFirst = ToLowerAscii(needle[0]);
  const char upperFirst = ToUpperAscii(needle[0]);
  const std::size_t last = haystack.size() - needle.size();
  const std::string_view rest = needle.substr(1);
  // Next position of the first character in each case; each is searched
  // again only once the scan has passed it, so the whole search stays linear.
  std::size_t nextLower = haystack.find(lowerFirst, from);
  std::size_t nextUpper = lowerFirst == upperFirst ? npos : haystack.find(upperFirst, from);
  while (true) {
    const std::size_t candidate = std::min(nextLower, nextUpper);
    if (candidate == npos || candidate > last) return npos;
    if (EqualsNoCase(haystack.substr(candidate + 1, rest.size()), rest)) return candidate;
    if (candidate == nextLower) nextLower = haystack.find(lowerFirst, candidate + 1);
    if (candidate == nextUpper) nextUpper = haystack.find(upperFirst, candidate + 1);
  }
}

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
constexpr std::uint64_t kMixFactor = 0x9E3779B97F4A7C15ull;

// Eight bytes with ASCII 'A'..'Z' lowered, every other byte as it was. Each
// byte's low seven bits are offset so that bit 7 tells ">= 'A'" and "> 'Z'";
// no sum carries into the next byte.
std::uint64_t LowerAsciiWord(std::uint64_t word) {
  const std::uint64_t low7 = word & ~kHighBits;
  const std::uint64_t atLeastA = low7 + (0x80 - 'A') * kEveryByte;
  const std::uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * kEveryByte;
  const std::uint64_t upper = (atLeastA ^ aboveZ) & ~word & kHighBits;
  return word | (upper >> 2);  // 0x80 >> 2 is the case bit 0x20
}

std::uint64_t Mix(std::uint64_t h, std::uint64_t word) {
  h = (h ^ word) * kMixFactor;
  return h ^ (h >> 29);
}

std::uint64_t WordAt(const char* p, std::size_t bytes = sizeof(std::uint64_t)) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, bytes);
  return word;
}

std::uint64_t LoweredWordAt(const char* p, std::size_t bytes = sizeof(std::uint64_t)) {
  return LowerAsciiWord(WordAt(p, bytes));
}

// Eight bytes at a time, alternate words into two independent multiply
// chains so they overlap in the processor.
template <std::uint64_t (*Load)(const char*, std::size_t)>
std::size_t HashWords(std::string_view s) {
  constexpr std::size_t kWord = sizeof(std::uint64_t);
  std::uint64_t even = s.size() * kMixFactor, odd = ~even;
  const char* p = s.data();
  std::size_t left = s.size();
  for (; left >= 2 * kWord; p += 2 * kWord, left -= 2 * kWord) {
    even = Mix(even, Load(p, kWord));
    odd = Mix(odd, Load(p + kWord, kWord));
  }
  if (left >= kWord) {
    even = Mix(even, Load(p, kWord));
    p += kWord;
    left -= kWord;
  }
  // The last few bytes: a text of a word or more has its last word read
  // whole, reaching back over bytes already mixed in, which costs one load
  // where copying `left` bytes would cost a call.
  if (left > 0)
    odd = Mix(odd, s.size() >= kWord ? Load(s.data() + s.size() - kWord, kWord) : Load(p, left));
  std::uint64_t h = (even ^ (odd >> 1 | odd << 63)) * kMixFactor;
  return static_cast<std::size_t>(h ^ (h >> 32));
}

}  // namespace

// Alternate words feed two chains, so that one multiply does not wait for
// the other.
std::size_t HashNoCase(std::string_view s) { return HashWords<LoweredWordAt>(s); }

std::size_t HashBytes(std::string_view s) { return HashWords<WordAt>(s); }

std::string_view TrimBlanks(std::string_view s) {
  s = TrimLeadingBlanks(s);
  const std::size_t last = s.find_last_not_of(' ');
  return last == npos ? std::string_view() : s.substr(0, last + 1);
}

}  // namespace marlgate
