/*
 * Hashes texts with XXH3. HashBytes and HashNoCase mix in a random secret drawn once per process,
 * so their values hold only within that process; StableDigest uses no secret and gives a text the
 * same digest in each run. HashNoCase first lowers ASCII letters into a small buffer, so texts
 * that differ only in ASCII case hash alike.
 */
#include "io/hash.h"

#include <fcntl.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "io/files.h"

namespace marlgate {

namespace {

// Lowered copies of a text are hashed in pieces of this size; the streaming
// hash gives the same value as one call over the whole text.
constexpr std::size_t kLoweredPiece = 256;

constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Eight bytes with ASCII 'A'..'Z' lowered, every other byte as it was. Each
// byte's low seven bits are offset so that bit 7 tells ">= 'A'" and "> 'Z'";
// no sum carries into the next byte.
std::uint64_t LowerAsciiWord(std::uint64_t word) {
  const std::uint64_t low7 = word & ~kHighBits;
  // For 'A' (0x41) the two sums are 0x80 and 0x66: bit 7 differs, which marks a capital. For '['
  // (0x5B) they are 0x9A and 0x80: it does not.
  const std::uint64_t atLeastA = low7 + (0x80 - 'A') * kEveryByte;
  const std::uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * kEveryByte;
  // `~word` drops bytes from 0x80 up: 0xC1 has the low bits of 'A' but is no ASCII letter.
  const std::uint64_t upper = (atLeastA ^ aboveZ) & ~word & kHighBits;
  return word | (upper >> 2);  // 0x80 >> 2 is the case bit 0x20
}

void LowerInto(char* out, const char* in, std::size_t n) {
  std::size_t i = 0;
  for (; i + sizeof(std::uint64_t) <= n; i += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, in + i, sizeof word);
    word = LowerAsciiWord(word);
    std::memcpy(out + i, &word, sizeof word);
  }
  for (; i < n; ++i) {
    const unsigned c = static_cast<unsigned char>(in[i]);
    // Unsigned arithmetic makes one comparison enough: a byte below 'A' wraps round to a huge
    // number.
    out[i] = static_cast<char>(c - 'A' < 26u ? c + ('a' - 'A') : c);
  }
}

bool FillFromUrandom(unsigned char* out, std::size_t size) {
  const FileDescriptor random(::open("/dev/urandom", O_RDONLY | O_CLOEXEC));
  if (random.get() < 0) return false;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ReadSome(random.get(), reinterpret_cast<char*>(out) + done, size - done);
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done == size;
}

}  // namespace

HashSecret NewHashSecret() {
  HashSecret secret{};
  std::size_t done = 0;
  while (done < secret.size()) {
    const ssize_t got = ::getrandom(secret.data() + done, secret.size() - done, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  // Starts over from the first byte, and throws if that falls short too, so a partly filled secret
  // is never returned.
  if (done < secret.size() && !FillFromUrandom(secret.data(), secret.size()))
    throw std::runtime_error("the system's random source cannot be read");
  return secret;
}

const HashSecret& ProcessHashSecret() {
  // Initialised once, even when threads race to it; if drawing the secret throws, the next call
  // tries again.
  static const HashSecret secret = NewHashSecret();
  return secret;
}

std::size_t HashBytes(std::string_view s) {
  const HashSecret& secret = ProcessHashSecret();
  return static_cast<std::size_t>(
      XXH3_64bits_withSecret(s.data(), s.size(), secret.data(), secret.size()));
}

std::size_t HashNoCase(std::string_view s) {
  const HashSecret& secret = ProcessHashSecret();
  char lowered[kLoweredPiece];
  if (s.size() <= kLoweredPiece) {
    LowerInto(lowered, s.data(), s.size());
    return static_cast<std::size_t>(
        XXH3_64bits_withSecret(lowered, s.size(), secret.data(), secret.size()));
  }
  XXH3_state_t state;
  // The state keeps a pointer to the secret, which must live until the digest is taken; the static
  // one does.
  XXH3_64bits_reset_withSecret(&state, secret.data(), secret.size());
  // A text of 600 bytes goes in as 256, 256 and 88.
  for (std::size_t at = 0; at < s.size(); at += kLoweredPiece) {
    const std::size_t n = std::min(kLoweredPiece, s.size() - at);
    LowerInto(lowered, s.data() + at, n);
    XXH3_64bits_update(&state, lowered, n);
  }
  return static_cast<std::size_t>(XXH3_64bits_digest(&state));
}

std::string StableDigest(std::string_view s) {
  const XXH128_hash_t digest = XXH3_128bits(s.data(), s.size());
  constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(32);
  // High half first, 16 digits each with leading zeros kept, so the text always has 32 characters.
  for (const std::uint64_t half : {digest.high64, digest.low64})
    for (int shift = 60; shift >= 0; shift -= 4) text += kHex[(half >> shift) & 0xF];
  return text;
}

}  // namespace marlgate
