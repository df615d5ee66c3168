/*
 * Hashes byte strings with XXH3 keyed by a random secret, either as they stand or with ASCII
 * capitals lowered first. Both hashes take the secret from one function-local static, filled on
 * first use from getrandom or else /dev/urandom. Values therefore agree within a process but not
 * between runs, so they must not be stored.
 */
#include "core/hash.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace marlgate {

namespace {

// Lowered copies of a text are hashed in pieces of this size; the streaming
// hash gives the same value as one call over the whole text.
constexpr std::size_t kLoweredPiece = 256;

void LowerInto(char* out, const char* in, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned c = static_cast<unsigned char>(in[i]);
    // Unsigned subtraction makes one comparison test both ends: 'K' gives 10 and becomes 'k',
    // while '@' wraps to a huge number and stays. Bytes from 0x80 up also pass unchanged.
    out[i] = static_cast<char>(c - 'A' < 26u ? c + ('a' - 'A') : c);
  }
}

bool FillFromUrandom(unsigned char* out, std::size_t size) {
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, out + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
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
  // The fallback refills the whole secret from its start, overwriting what getrandom gave.
  if (done < secret.size() && !FillFromUrandom(secret.data(), secret.size()))
    throw std::runtime_error("the system's random source cannot be read");
  return secret;
}

const HashSecret& ProcessHashSecret() {
  // If this throws, the static stays uninitialised and the next call tries again.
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
  // The state keeps a pointer to the secret, not a copy, so the secret must outlive it. A 600-byte
  // text is then fed as 256, 256 and 88 bytes.
  XXH3_64bits_reset_withSecret(&state, secret.data(), secret.size());
  for (std::size_t at = 0; at < s.size(); at += kLoweredPiece) {
    const std::size_t n = std::min(kLoweredPiece, s.size() - at);
    LowerInto(lowered, s.data() + at, n);
    XXH3_64bits_update(&state, lowered, n);
  }
  return static_cast<std::size_t>(XXH3_64bits_digest(&state));
}

}  // namespace marlgate
