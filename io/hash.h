// Hashes for the tables that index outside text (bookmark addresses, folder
// names, the addresses of comments). They are keyed with a secret drawn
// from the system's random source once per process, so a file cannot be
// crafted in advance to make its addresses collide.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace marlgate {

// A hash of the bytes, for keys that compare exactly.
std::size_t HashBytes(std::string_view s);
// A hash consistent with EqualsNoCase (ASCII letter case ignored).
std::size_t HashNoCase(std::string_view s);

// A digest that is the same in every run (32 hexadecimal digits), for names
// of files a later run must find again; never for tables of outside text.
std::string StableDigest(std::string_view s);

// The key of the hashes: random bytes, the same for the whole process.
inline constexpr std::size_t kHashSecretSize = 192;
using HashSecret = std::array<unsigned char, kHashSecretSize>;
const HashSecret& ProcessHashSecret();
// Fresh random bytes from the system's random source.
HashSecret NewHashSecret();

// For unordered containers of outside text.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return HashBytes(s); }
};

// The next slot of a probe sequence in a table of a power-of-two size:
// steps of 1, 2, 3, ... from the home slot visit every slot once, and keys
// whose home slots differ do not share their sequences, so no run of
// neighbouring entries grows into a scan of the table.
inline std::size_t NextProbe(std::size_t slot, std::size_t& step, std::size_t mask) {
  return (slot + ++step) & mask;
}

}  // namespace marlgate
