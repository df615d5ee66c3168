/*
 * Handles UTF-8 text in which invalid bytes are expected and kept rather than rejected. Counting,
 * cutting and stepping by characters all rest on one decoder that yields at least one byte per
 * step, so such loops end on any input. Other functions escape control characters for display,
 * search and convert with ASCII case folding, trim, join parts, and turn character references into
 * UTF-8. They share no state; those returning a string_view return a piece of their argument,
 * which must outlive the result.
 */
#include "io/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace marlgate {

namespace {
constexpr bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Bytes of a well-formed UTF-8 sequence starting with `lead`, with the
// allowed range of its second byte; 1 with an empty range for anything else.
struct SequenceShape {
  std::size_t length;
  unsigned char secondLow, secondHigh;
};

// The narrowed second-byte ranges shut out overlong forms (after E0 and F0), surrogates (after ED)
// and code points above U+10FFFF (after F4). C0, C1, F5 to FF and stray continuation bytes fall
// through to length 1.
constexpr SequenceShape ShapeOf(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  // Must be tested before the E1 to EF range below, which contains ED and would let surrogates
  // through.
  if (lead == 0xED) return {3, 0x80, 0x9F};  // no UTF-16 surrogates
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {1, 0, 0};
}
}  // namespace

// `pos` must lie inside the text. A sequence that is cut off by the end or broken in the middle
// yields 1, so only its lead byte is passed and the next call looks at the following byte afresh.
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
// Reaching the end before `n` characters are passed gives s.size().
std::size_t OffsetOfCharFrom(std::string_view s, std::size_t pos, std::size_t n) {
  for (; n > 0 && pos < s.size(); --n) pos += CharLengthAt(s, pos);
  return pos;
}
}  // namespace detail

std::string ShownEscaped(std::string_view text) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  const auto isControl = [&text](std::size_t at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c == 0x7F) return true;
    // U+0080 to U+009F: C2 then 80 to 9F.
    const auto next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
    return c == 0xC2 && next >= 0x80 && next <= 0x9F;
  };
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (!isControl(at)) {
      shown += text[at];
      continue;
    }
    // The only control characters that begin with C2 are the two-byte ones, so the first byte
    // settles the length. U+0085 comes out as "\xC2\x85", ESC as "\x1B".
    const std::size_t bytes = static_cast<unsigned char>(text[at]) == 0xC2 ? 2 : 1;
    for (std::size_t i = at; i < at + bytes; ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c == '\t') {
        shown += "\\t";
      } else if (c == '\n') {
        shown += "\\n";
      } else if (c == '\r') {
        shown += "\\r";
      } else {
        shown += "\\x";
        shown += kHex[c >> 4];
        shown += kHex[c & 0xF];
      }
    }
    // The loop's own ++at passes the last byte of the character.
    at += bytes - 1;
  }
  return shown;
}

// The lead byte carries the length and the top bits, each further byte six bits: U+263A becomes E2
// 98 BA. Surrogates are not filtered here; Referenced rejects them before its values arrive.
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
  // Without the comparison, count - n would wrap round for a text shorter than `n`.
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
  // An empty needle is found at `from` itself, even at the very end of the haystack.
  if (needle.empty()) return from <= haystack.size() ? from : npos;
  // The size comparison comes first so that the subtraction cannot wrap.
  if (haystack.size() < needle.size() || from > haystack.size() - needle.size()) return npos;
  const char lowerFirst = ToLowerAscii(needle[0]);
  const char upperFirst = ToUpperAscii(needle[0]);
  const std::size_t last = haystack.size() - needle.size();
  const std::string_view rest = needle.substr(1);
  // Next position of the first character in each case; each is searched
  // again only once the scan has passed it, so the whole search stays linear.
  std::size_t nextLower = haystack.find(lowerFirst, from);
  // A first character without case needs one search only; npos, the largest value, then never wins
  // the minimum below.
  std::size_t nextUpper = lowerFirst == upperFirst ? npos : haystack.find(upperFirst, from);
  while (true) {
    const std::size_t candidate = std::min(nextLower, nextUpper);
    if (candidate == npos || candidate > last) return npos;
    // The candidate is at most `last`, so the substring has the full length of `rest`. Looking for
    // "ab" in "aXAb", candidate 0 fails on "X", then 2, from the upper-case search, matches.
    if (EqualsNoCase(haystack.substr(candidate + 1, rest.size()), rest)) return candidate;
    if (candidate == nextLower) nextLower = haystack.find(lowerFirst, candidate + 1);
    if (candidate == nextUpper) nextUpper = haystack.find(upperFirst, candidate + 1);
  }
}

std::size_t TotalSize(std::span<const std::string_view> parts) {
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  return size;
}

std::string Joined(std::span<const std::string_view> parts) {
  std::string text;
  text.reserve(TotalSize(parts));
  for (std::string_view part : parts) text += part;
  return text;
}

std::string_view TrimBlanks(std::string_view s) {
  s = TrimLeadingBlanks(s);
  const std::size_t last = s.find_last_not_of(' ');
  return last == npos ? std::string_view() : s.substr(0, last + 1);
}

std::string_view TrimSpacesAndTabs(std::string_view s) {
  constexpr std::string_view kSpaceAndTab = " \t";
  const std::size_t first = s.find_first_not_of(kSpaceAndTab);
  if (first == npos) return {};
  // A character other than space and tab is known to exist here, so the search from the end cannot
  // fail.
  return s.substr(first, s.find_last_not_of(kSpaceAndTab) - first + 1);
}

namespace {

// The named references bookmark files use; a longer table would be HTML's own.
constexpr std::pair<std::string_view, char32_t> kNamedReferences[] = {
    {"amp", U'&'},  {"lt", U'<'},    {"gt", U'>'},
    {"quot", U'"'}, {"apos", U'\''}, {"nbsp", U'\u00A0'}};
constexpr std::size_t kLongestReference = 10;  // "#x10FFFF" and some room

// The code point of a reference's name ("amp", "#38", "#x26"), or 0.
char32_t Referenced(std::string_view name) {
  if (name.size() > 1 && name[0] == '#') {
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    char32_t value = 0;
    for (char c : digits) {
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return 0;
      value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
      // Tested after every digit, so the value never grows enough to overflow 32 bits, however
      // many digits follow. "#x26" gives 2 * 16 + 6 = 38, the ampersand.
      if (value > 0x10FFFF) return 0;
    }
    // No NUL, no half of a surrogate pair: those cannot be shown.
    return (value >= 0xD800 && value <= 0xDFFF) ? 0 : value;
  }
  // Names are compared with their case: "AMP" is not found and stays as written.
  for (const auto& [named, value] : kNamedReferences)
    if (name == named) return value;
  return 0;
}

}  // namespace

std::string DecodeCharacterReferences(std::string_view text) {
  std::string decoded;
  AppendDecodedCharacterReferences(decoded, text);
  return decoded;
}

// A reference is never shorter than the UTF-8 of its character.
void AppendDecodedCharacterReferences(std::string& decoded, std::string_view text) {
  decoded.reserve(decoded.size() + text.size());
  std::size_t done = 0;
  // `done` marks the end of what has been copied or decoded. A rejected ampersand leaves it alone,
  // so its text goes out with the next stretch, and the search resumes right behind that
  // ampersand: in "&a&amp;" the second one is still decoded.
  for (std::size_t amp = text.find('&'); amp != npos; amp = text.find('&', amp + 1)) {
    const std::size_t semicolon = text.find(';', amp + 1);
    // With no semicolon ahead, no later ampersand can be complete either.
    if (semicolon == npos) break;
    if (semicolon - amp - 1 > kLongestReference) continue;
    const char32_t value = Referenced(text.substr(amp + 1, semicolon - amp - 1));
    if (value == 0) continue;
    decoded.append(text.substr(done, amp - done));
    AppendUtf8(decoded, value);
    done = semicolon + 1;
    // Decoded output is not scanned again: "&amp;lt;" becomes "&lt;", not "<".
    amp = semicolon;
  }
  decoded.append(text.substr(done));
}

}  // namespace marlgate
