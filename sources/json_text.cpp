/*
 * Decodes the escapes of a JSON string in one pass from left to right, copying the plain runs
 * between backslashes in bulk. Each escape goes either through the one-letter table or through the
 * hex reader, which also looks ahead for the second half of a surrogate pair. NULs are filtered
 * from the plain runs and from the decoded escapes separately.
 */
#include "sources/json_text.h"

#include <algorithm>

#include "io/text.h"

namespace marlgate {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::size_t kHexDigits = 4;

// The four hex digits at `at`; nothing when they are not there.
std::optional<char32_t> HexAt(std::string_view text, std::size_t at) {
  if (at + kHexDigits > text.size()) return std::nullopt;
  char32_t value = 0;
  for (char c : text.substr(at, kHexDigits)) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<char32_t>(digit);
  }
  return value;
}

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

char SimpleEscape(char c) {
  switch (c) {
    case '"':
    case '\\':
    case '/':
      return c;
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      // NUL can mark failure because no one-letter escape stands for it.
      return '\0';
  }
}

}  // namespace

std::optional<std::string> DecodeJsonTextLeniently(std::string_view quoted) {
  std::string text;
  text.reserve(quoted.size());
  for (std::size_t at = 0; at < quoted.size();) {
    const std::size_t escape = quoted.find('\\', at);
    // Without a further backslash, escape is npos and the oversized count is clamped to the rest
    // of the text.
    text.append(WithoutNuls(quoted.substr(at, escape - at)));
    if (escape == npos) break;
    if (escape + 1 >= quoted.size()) return std::nullopt;
    const char kind = quoted[escape + 1];
    at = escape + 2;
    if (kind != 'u') {
      const char simple = SimpleEscape(kind);
      if (simple == '\0') return std::nullopt;
      text += simple;
      continue;
    }
    const auto unit = HexAt(quoted, at);
    if (!unit) return std::nullopt;
    at += kHexDigits;
    char32_t codePoint = *unit;
    if (IsHighSurrogate(codePoint)) {
      // Only a low half right behind makes a pair; anything else is read
      // on its own next.
      const bool escapeFollows =
          at + 1 < quoted.size() && quoted[at] == '\\' && quoted[at + 1] == 'u';
      const auto low = escapeFollows ? HexAt(quoted, at + 2) : std::nullopt;
      if (low && IsLowSurrogate(*low)) {
        // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
        codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (*low - 0xDC00);
        at += 2 + kHexDigits;
      } else {
        codePoint = kReplacement;
      }
    } else if (IsLowSurrogate(codePoint)) {
      codePoint = kReplacement;
    }
    if (codePoint != 0) AppendUtf8(text, codePoint);
  }
  return text;
}

std::string WithoutNuls(std::string_view text) {
  std::string kept(text);
  std::erase(kept, '\0');
  return kept;
}

}  // namespace marlgate
