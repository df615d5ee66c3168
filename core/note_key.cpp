#include "core/note_key.h"

#include "core/constants.h"
#include "io/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace marlgate {
namespace {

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

// In place: a decoded form is shorter than its "%XX".
void DecodePercents(std::string& text) {
  std::size_t out = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '%' && at + 2 < text.size()) {
      const int high = HexValue(text[at + 1]), low = HexValue(text[at + 2]);
      if (high >= 0 && low >= 0) {
        const auto byte = static_cast<unsigned char>(high * 16 + low);
        if (DecodedFromPercent(byte)) {
          text[out++] = static_cast<char>(byte);
          at += 2;
          continue;
        }
      }
    }
    text[out++] = text[at];
  }
  text.resize(out);
}

// Where a script address written to run nothing has its "%3A", or npos.
std::size_t InertSchemeColon(std::string_view address) {
  for (const std::string_view scheme : kScriptSchemes)
    if (StartsWithNoCase(address, scheme) &&
        EqualsNoCase(address.substr(scheme.size(), kInertSchemeColon.size()), kInertSchemeColon))
      return scheme.size();
  return npos;
}

// Whether the address has a '&' or a '%', sixteen bytes at a step: most
// addresses have neither, and every address of a page and of a tree is
// keyed.
bool MayNeedDecoding(std::string_view address) {
#if defined(__SSE2__)
  constexpr std::size_t kLanes = 16;
  if (address.size() >= kLanes) {
    const __m128i ampersand = _mm_set1_epi8('&');
    const __m128i percent = _mm_set1_epi8('%');
    const auto holds = [&](std::size_t at) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(address.data() + at));
      return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, ampersand),
                                            _mm_cmpeq_epi8(bytes, percent))) != 0;
    };
    for (std::size_t at = 0; at + kLanes < address.size(); at += kLanes)
      if (holds(at)) return true;
    // The last sixteen bytes, overlapping the step before.
    return holds(address.size() - kLanes);
  }
#endif
  for (const char c : address)
    if (c == '&' || c == '%') return true;
  return false;
}

}  // namespace

std::string_view NoteKey(std::string_view address, std::string& scratch) {
  if (!MayNeedDecoding(address)) return address;
  // Into `scratch` as it stands: a caller that keys many addresses keeps
  // one and its memory.
  scratch.clear();
  AppendDecodedCharacterReferences(scratch, address);
  // A published page's bookmarklet is the same link as the bookmark's.
  if (const std::size_t colon = InertSchemeColon(scratch); colon != npos)
    scratch.replace(colon, kInertSchemeColon.size(), ":");
  if (scratch.find('%') != npos) DecodePercents(scratch);
  return scratch;
}

std::string StoredNoteKey(std::string_view address) {
  std::string scratch;
  return ToLowerAscii(NoteKey(address, scratch));
}

bool IsRealNote(std::string_view note) { return !note.empty() && note != kNoComment; }

}  // namespace marlgate
