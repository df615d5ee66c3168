#include "convert/written_form.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "core/constants.h"
#include "io/char_references.h"
#include "io/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace marlgate {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

constexpr bool IsAddressUnsafe(unsigned char c) {
  return c <= ' ' || c == 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`';
}

constexpr std::array<bool, 256> kAddressUnsafe = [] {
  std::array<bool, 256> table{};
  for (unsigned c = 0; c < 256; ++c) table[c] = IsAddressUnsafe(static_cast<unsigned char>(c));
  return table;
}();

// Offset of the first byte `unsafe` flags, or the size. Sixteen bytes are
// looked at in one step where the processor allows, the last step too (it
// overlaps the one before): nearly every value of a real bookmark file
// passes unchanged, and the scan runs once per value, inlined where it is
// asked.
template <typename Flags>
[[gnu::always_inline]] inline std::size_t FindUnsafe(std::string_view text, Flags unsafe) {
#if defined(__SSE2__)
  constexpr std::size_t kLanes = 16;
  const char* data = text.data();
  const std::size_t size = text.size();
  std::size_t at = 0;
  for (; at + kLanes <= size; at += kLanes) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    if (const auto hits = static_cast<unsigned>(_mm_movemask_epi8(unsafe(bytes))); hits != 0)
      return at + static_cast<std::size_t>(__builtin_ctz(hits));
  }
  if (at == size) return size;
  if (size < kLanes) {
    // Too short for one step: byte by byte costs less than padding a copy.
    for (; at < size; ++at)
      if (unsafe(static_cast<unsigned char>(data[at]))) return at;
    return size;
  }
  const std::size_t rest = size - at;
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + size - kLanes));
  // The first lanes were looked at already.
  const auto hits = static_cast<unsigned>(_mm_movemask_epi8(unsafe(bytes))) >> (kLanes - rest);
  return hits != 0 ? at + static_cast<std::size_t>(__builtin_ctz(hits)) : size;
#else
  for (std::size_t at = 0; at < text.size(); ++at)
    if (unsafe(static_cast<unsigned char>(text[at]))) return at;
  return text.size();
#endif
}

struct AddressBytes {
  bool operator()(unsigned char c) const { return kAddressUnsafe[c]; }
#if defined(__SSE2__)
  __m128i operator()(__m128i b) const {
    // Bytes up to the blank, compared without sign; then the six others.
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(b, _mm_set1_epi8(' ')), b);
    __m128i hits = _mm_or_si128(low, _mm_cmpeq_epi8(b, _mm_set1_epi8(0x7F)));
    for (const char c : {'"', '\'', '<', '>', '`'})
      hits = _mm_or_si128(hits, _mm_cmpeq_epi8(b, _mm_set1_epi8(c)));
    return hits;
  }
#endif
};

constexpr bool IsTitleUnsafe(unsigned char c) {
  return c == '<' || c == '>' || c == '"' || c == '\'';
}

struct TitleBytes {
  bool operator()(unsigned char c) const { return IsTitleUnsafe(c); }
#if defined(__SSE2__)
  __m128i operator()(__m128i b) const {
    __m128i hits = _mm_cmpeq_epi8(b, _mm_set1_epi8('<'));
    for (const char c : {'>', '"', '\''})
      hits = _mm_or_si128(hits, _mm_cmpeq_epi8(b, _mm_set1_epi8(c)));
    return hits;
  }
#endif
};

// Appends the address encoded, its first unsafe byte being at `at`: the
// scan that found it is not run again.
void AppendEncodedFrom(std::string& out, std::string_view address, std::size_t at) {
  std::size_t from = 0;
  for (; at < address.size(); ++at) {
    const auto c = static_cast<unsigned char>(address[at]);
    if (!kAddressUnsafe[c]) continue;
    out.append(address.substr(from, at - from));
    out += '%';
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 0xF];
    from = at + 1;
  }
  out.append(address.substr(from));
}

}  // namespace

bool AddressNeedsEncoding(std::string_view address) {
  return FindUnsafe(address, AddressBytes{}) < address.size();
}

namespace {

// The length of the address's scheme when it is one that runs script; 0
// for any other.
std::size_t ScriptSchemeLength(std::string_view address) {
  for (const std::string_view scheme : kScriptSchemes)
    if (address.size() > scheme.size() && address[scheme.size()] == ':' &&
        StartsWithNoCase(address, scheme))
      return scheme.size();
  return 0;
}

void AppendInertScript(std::string& out, std::string_view address, std::size_t schemeLength) {
  out.append(address.substr(0, schemeLength));
  out += kInertSchemeColon;
  AppendAddress(out, address.substr(schemeLength + 1));
}

}  // namespace

void AppendAddress(std::string& out, std::string_view address, bool inertScripts) {
  if (inertScripts)
    if (const std::size_t scheme = ScriptSchemeLength(address))
      return AppendInertScript(out, address, scheme);
  const std::size_t at = FindUnsafe(address, AddressBytes{});
  if (at == address.size())
    out += address;
  else
    AppendEncodedFrom(out, address, at);
}

std::string_view AddressAsWritten(std::string_view address, std::string& scratch,
                                  bool inertScripts) {
  if (inertScripts)
    if (const std::size_t scheme = ScriptSchemeLength(address)) {
      scratch.clear();
      AppendInertScript(scratch, address, scheme);
      return scratch;
    }
  const std::size_t at = FindUnsafe(address, AddressBytes{});
  if (at == address.size()) return address;
  scratch.clear();
  AppendEncodedFrom(scratch, address, at);
  return scratch;
}

void AppendPageAddress(std::string& out, std::string_view fileName) {
  constexpr std::string_view kKept = "-._~!*()+,;=@";
  for (const char c : fileName) {
    const auto byte = static_cast<unsigned char>(c);
    const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                      (byte >= '0' && byte <= '9') || kKept.find(c) != std::string_view::npos;
    if (kept) {
      out += c;
      continue;
    }
    out += '%';
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0xF];
  }
}

void AppendTitle(std::string& out, std::string_view title) {
  std::size_t at = FindUnsafe(title, TitleBytes{});
  std::size_t from = 0;
  while (at < title.size()) {
    out.append(title.substr(from, at - from));
    out += ReferenceFor(title[at]);
    from = at + 1;
    const std::size_t next = FindUnsafe(title.substr(from), TitleBytes{});
    at = from + next;
  }
  out.append(title.substr(from));
}

}  // namespace marlgate
