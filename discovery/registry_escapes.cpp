/*
 * Turns escaped registry text and raw UTF-16LE bytes into UTF-8. Both decoders feed a Utf8Builder,
 * which appends to a string it only refers to and holds back a high surrogate until the next unit,
 * byte or flush settles it. DecodeEscaped appends without clearing, so a caller that reuses its
 * string empties it first; on npos the text decoded so far stays there.
 */
#include "discovery/registry_escapes.h"

#include <optional>

#include "io/text.h"

namespace marlgate {
namespace {

constexpr char16_t kReplacementCharacter = 0xFFFD;

// Collects UTF-16 units (joining surrogate pairs) and raw file bytes as UTF-8.
class Utf8Builder {
 public:
  explicit Utf8Builder(std::string& out) : out_(out) {}
  ~Utf8Builder() { Flush(); }
  Utf8Builder(const Utf8Builder&) = delete;
  Utf8Builder& operator=(const Utf8Builder&) = delete;

  void Unit(char16_t unit) {
    if (pendingHigh_) {
      const char16_t high = pendingHigh_;
      pendingHigh_ = 0;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // 0xD83D then 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        CodePoint(0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(unit) - 0xDC00));
        return;
      }
      // The waiting high surrogate found no partner; the unit itself is still handled below and
      // may start a new pair.
      CodePoint(kReplacementCharacter);
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      pendingHigh_ = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      CodePoint(kReplacementCharacter);
    } else {
      CodePoint(unit);
    }
  }

  // A byte of the file as it stands (a hand-edited file may hold UTF-8).
  void Byte(char c) {
    // A raw byte can't complete a pair, so a waiting surrogate is written out first, which keeps
    // the order.
    Flush();
    out_ += c;
  }

  void Flush() {
    if (!pendingHigh_) return;
    pendingHigh_ = 0;
    CodePoint(kReplacementCharacter);
  }

 private:
  void CodePoint(char32_t cp) { AppendUtf8(out_, cp); }

  std::string& out_;
  // 0 while none waits; no high surrogate has that value.
  char16_t pendingHigh_ = 0;
};

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

// The control characters Wine writes as a letter escape.
std::optional<char16_t> LetterEscape(char c) {
  switch (c) {
    case 'a':
      return u'\a';
    case 'b':
      return u'\b';
    case 'e':
      return char16_t(0x1B);
    case 'f':
      return u'\f';
    case 'n':
      return u'\n';
    case 'r':
      return u'\r';
    case 't':
      return u'\t';
    case 'v':
      return u'\v';
    default:
      return std::nullopt;
  }
}

}  // namespace

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::size_t DecodeEscaped(std::string_view text, std::size_t pos, char endChar, std::string& out) {
  Utf8Builder builder(out);
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == endChar) return pos;
    if (c != '\\') {
      builder.Byte(c);
      ++pos;
      continue;
    }
    if (++pos == text.size()) return npos;
    const char escaped = text[pos];
    if (const auto control = LetterEscape(escaped)) {
      builder.Unit(*control);
      ++pos;
    } else if (escaped == 'x' && pos + 1 < text.size() && HexDigitValue(text[pos + 1]) >= 0) {
      // Four digits at most keep the unit within 16 bits: "\x00412" gives U+0041, then a plain
      // "2".
      unsigned unit = 0;
      ++pos;
      for (int digits = 0; digits < 4 && pos < text.size() && HexDigitValue(text[pos]) >= 0;
           ++digits, ++pos)
        unit = unit * 16 + unsigned(HexDigitValue(text[pos]));
      builder.Unit(char16_t(unit));
    } else if (IsOctalDigit(escaped)) {
      // Three digits reach at most 0777 = 511; "\101" gives 65, the letter A.
      unsigned unit = 0;
      for (int digits = 0; digits < 3 && pos < text.size() && IsOctalDigit(text[pos]);
           ++digits, ++pos)
        unit = unit * 8 + unsigned(text[pos] - '0');
      builder.Unit(char16_t(unit));
    } else {
      builder.Byte(escaped);  // "\\", "\"", "\]", a lone "\x": the character itself
      ++pos;
    }
  }
  return npos;
}

std::string DecodeUtf16Le(const std::vector<unsigned char>& bytes) {
  std::string out;
  Utf8Builder builder(out);
  // An odd last byte makes no unit and is dropped.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit = char16_t(bytes[i] | (bytes[i + 1] << 8));
    if (unit == 0) break;
    builder.Unit(unit);
  }
  // Can't be left to the destructor, which runs only after the return value has been made from
  // `out`.
  builder.Flush();
  return out;
}

}  // namespace marlgate
