// A small deterministic random source. The standard distributions differ
// between library versions, so every draw is made here from SplitMix64,
// whose output is fixed by its definition.
#pragma once

#include <cstddef>
#include <cstdint>

namespace marlgate::bench {

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // 0 <= result < bound (bound > 0); the tiny modulo bias does not matter here.
  std::size_t Below(std::size_t bound) { return static_cast<std::size_t>(Next() % bound); }
  // True with the given chance in percent.
  bool Percent(unsigned chance) { return Below(100) < chance; }

 private:
  std::uint64_t state_;
};

// A stateless hash of a number, for values that must be the same wherever
// they are drawn (the address of link i in the bookmark file and the page).
inline std::uint64_t Mix(std::uint64_t value) { return Random(value).Next(); }

}  // namespace marlgate::bench
