#include "io/hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace marlgate {
namespace {

// Long texts are lowered and hashed in pieces; the value must not depend on
// where a text's length falls against the pieces.
TEST(Hash, IgnoresAsciiCaseAtEveryLength) {
  for (const std::size_t length :
       {0u, 1u, 9u, 16u, 17u, 128u, 240u, 241u, 255u, 256u, 257u, 511u, 512u, 513u, 5000u}) {
    SCOPED_TRACE(length);
    std::string lower, mixed;
    for (std::size_t i = 0; i < length; ++i) {
      const char c = static_cast<char>('a' + i % 26);
      lower += c;
      mixed += i % 3 == 0 ? static_cast<char>(c - 'a' + 'A') : c;
    }
    EXPECT_EQ(HashNoCase(mixed), HashNoCase(lower));
    EXPECT_EQ(HashNoCase(lower), HashBytes(lower));
    if (length > 0) {
      EXPECT_NE(HashBytes(mixed), HashBytes(lower)) << "exact keys tell case apart";
      lower.back() = '#';
      EXPECT_NE(HashNoCase(mixed), HashNoCase(lower));
    }
  }
}

// The key comes from the system's random source: a new one each time it is
// drawn, so no two runs share it, and one key for the whole process.
TEST(Hash, IsKeyedWithRandomBytesOncePerProcess) {
  const HashSecret first = NewHashSecret(), second = NewHashSecret();
  EXPECT_NE(first, second);
  EXPECT_NE(first, HashSecret{});
  EXPECT_EQ(&ProcessHashSecret(), &ProcessHashSecret());
  EXPECT_NE(ProcessHashSecret(), HashSecret{});
  EXPECT_EQ(HashBytes("http://a.example/"), HashBytes(std::string("http://a.example/")));
}

TEST(Hash, ProbeSequenceVisitsEverySlotOnce) {
  for (const std::size_t size : {1u, 2u, 64u, 1024u}) {
    std::vector<int> seen(size);
    std::size_t slot = 5 & (size - 1), step = 0;
    for (std::size_t i = 0; i < size; ++i, slot = NextProbe(slot, step, size - 1)) ++seen[slot];
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(size)) << size;
  }
}

}  // namespace
}  // namespace marlgate
