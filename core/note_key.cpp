#include "core/note_key.h"

#include <charconv>
#include <cstdint>

#include "core/constants.h"
#include "io/text.h"

namespace marlgate {
namespace {

struct NamedReference {
  std::string_view name;
  char character;
};
// The references the browsers' exports and the program's own pages write
// into addresses.
constexpr NamedReference kNamedReferences[] = {
    {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''},
};
// A numeric reference holds at most this many digits (U+10FFFF).
constexpr std::size_t kLongestReference = 10;

// The character of the reference at `text[at]` ("&..."), its length in
// `length`; nothing when it is none.
bool DecodeReference(std::string_view text, std::size_t at, std::string& out,
                     std::size_t& length) {
  const std::size_t end = text.find(';', at + 1);
  if (end == npos || end - at - 1 > kLongestReference || end == at + 1) return false;
  const std::string_view body = text.substr(at + 1, end - at - 1);
  length = end - at + 1;
  if (body[0] == '#') {
    const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
    const std::string_view digits = body.substr(hex ? 2 : 1);
    std::uint32_t value = 0;
    const auto result =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
    if (digits.empty() || result.ptr != digits.data() + digits.size() || value == 0 ||
        value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
      return false;
    AppendUtf8(out, value);
    return true;
  }
  for (const NamedReference& reference : kNamedReferences)
    if (EqualsNoCase(body, reference.name)) {
      out += reference.character;
      return true;
    }
  return false;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ToLowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes a written address percent-encodes, and non-ASCII bytes.
constexpr bool DecodedFromPercent(unsigned char c) {
  return c <= ' ' || c >= 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`';
}

std::string DecodePercents(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '%' && at + 2 < text.size()) {
      const int high = HexValue(text[at + 1]), low = HexValue(text[at + 2]);
      if (high >= 0 && low >= 0) {
        const auto byte = static_cast<unsigned char>(high * 16 + low);
        if (DecodedFromPercent(byte)) {
          out += static_cast<char>(byte);
          at += 2;
          continue;
        }
      }
    }
    out += text[at];
  }
  return out;
}

}  // namespace

std::string_view NoteKey(std::string_view address, std::string& scratch) {
  if (address.find_first_of("&%") == npos) return address;
  std::string decoded;
  decoded.reserve(address.size());
  for (std::size_t at = 0; at < address.size(); ++at) {
    std::size_t length = 0;
    if (address[at] == '&' && DecodeReference(address, at, decoded, length)) {
      at += length - 1;
      continue;
    }
    decoded += address[at];
  }
  scratch = decoded.find('%') == npos ? std::move(decoded) : DecodePercents(decoded);
  return scratch;
}

std::string StoredNoteKey(std::string_view address) {
  std::string scratch;
  return ToLowerAscii(NoteKey(address, scratch));
}

bool IsRealNote(std::string_view note) { return !note.empty() && note != kNoComment; }

}  // namespace marlgate
