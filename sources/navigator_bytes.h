// Searches over the bytes of a line of a bookmarks export, inline for the
// Navigator reader's loop over every line.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstddef>
#include <cstring>
#include <string_view>

namespace marlgate {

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

}  // namespace marlgate
