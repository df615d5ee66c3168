// Addresses crafted to collide in the unseeded hash the tables once used,
// and ordinary addresses of the same length and shape beside them. That hash
// fed alternate eight-byte words into two multiply chains from a start fixed
// by the length alone; a chain's state after two of its words can be steered
// back to one value by the second word, so a few blocks of 32 bytes, each
// with many choices that lead to the same state, multiply into thousands of
// addresses with one hash. The letters are all lower case, so the hash that
// ignores case collided on them too (the comments table).
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/constants.h"
#include "output_file.h"
#include "random.h"
#include "writers.h"

namespace marlgate::bench {

namespace {

constexpr std::uint64_t kOldMixFactor = 0x9E3779B97F4A7C15ull;
std::uint64_t OldMix(std::uint64_t h, std::uint64_t word) {
  h = (h ^ word) * kOldMixFactor;
  return h ^ (h >> 29);
}

// No upper case, nothing that is written escaped or ends an address.
constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789-._~!$()*+,;=:@/?";
constexpr std::string_view kPrefix = "http://flood.example/collide/00/";  // 32 bytes
constexpr std::string_view kSuffix = "/index-page.html";                  // 16 bytes
constexpr std::size_t kBlocks = 3;                                        // of 32 bytes
constexpr std::size_t kChoices = 64;                                      // per block
constexpr std::size_t kLength = kPrefix.size() + 32 * kBlocks + kSuffix.size();

using Word = std::array<char, 8>;

std::uint64_t Value(const Word& w) {
  std::uint64_t v = 0;
  std::memcpy(&v, w.data(), sizeof v);
  return v;
}

Word RandomWord(Random& random) {
  Word w{};
  for (char& c : w) c = kAlphabet[random.Below(kAlphabet.size())];
  return w;
}

bool InAlphabet(std::uint64_t v) {
  for (int i = 0; i < 8; ++i)
    if (kAlphabet.find(static_cast<char>(v >> (8 * i))) == std::string_view::npos) return false;
  return true;
}

// One block: words a, x, b, y; x and y feed the other chain and are the same
// in every choice. Each choice (a, b) leaves the first chain in one state.
struct Block {
  Word x{}, y{};
  std::vector<std::pair<Word, Word>> choices;
};

std::vector<Block> CraftBlocks(std::uint64_t seed) {
  Random random(seed);
  // The first chain's state before the blocks: the length, then the prefix.
  std::uint64_t even = kLength * kOldMixFactor;
  for (std::size_t at = 0; at < kPrefix.size(); at += 16) {
    std::uint64_t w = 0;
    std::memcpy(&w, kPrefix.data() + at, 8);
    even = OldMix(even, w);
  }
  std::vector<Block> blocks(kBlocks);
  for (Block& block : blocks) {
    block.x = RandomWord(random);
    block.y = RandomWord(random);
    const Word a0 = RandomWord(random), b0 = RandomWord(random);
    const std::uint64_t target = OldMix(even, Value(a0)) ^ Value(b0);
    block.choices.push_back({a0, b0});
    while (block.choices.size() < kChoices) {
      const Word a = RandomWord(random);
      const std::uint64_t b = OldMix(even, Value(a)) ^ target;
      if (!InAlphabet(b) || Value(a) == Value(a0)) continue;
      Word bw{};
      std::memcpy(bw.data(), &b, sizeof b);
      block.choices.push_back({a, bw});
    }
    even = OldMix(target, 0);  // the state every choice leaves: Mix(h, b) = Mix(h ^ b, 0)
  }
  return blocks;
}

// Address `index` of the crafted set (all one hash), or an ordinary address
// of the same shape: random words where the crafted ones stand.
class FloodAddresses {
 public:
  FloodAddresses(bool crafted, std::uint64_t seed)
      : crafted_(crafted), blocks_(CraftBlocks(seed)), random_(seed ^ 0x5eed) {}

  std::string At(std::size_t index) {
    std::string url(kPrefix);
    for (const Block& block : blocks_) {
      const std::size_t choice = index % kChoices;
      index /= kChoices;
      const auto& [a, b] = block.choices[choice];
      const Word pick[4] = {crafted_ ? a : RandomWord(random_), block.x,
                            crafted_ ? b : RandomWord(random_), block.y};
      for (const Word& w : pick) url.append(w.data(), w.size());
    }
    url += kSuffix;
    return url;
  }

 private:
  bool crafted_;
  std::vector<Block> blocks_;
  Random random_;
};

std::size_t LinksFor(std::size_t bytes, std::size_t perLink) { return bytes / perLink; }

}  // namespace

void WriteFloodNavigatorFile(const std::string& path, std::size_t bytes, bool crafted,
                             std::uint64_t seed) {
  FloodAddresses addresses(crafted, seed);
  OutputFile out(path);
  out << "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n"
      << "<DL><p>\n    <DT><H3>Flood</H3>\n    <DL><p>\n";
  const std::size_t links = LinksFor(bytes, kLength + 60);
  for (std::size_t i = 0; i < links; ++i)
    out << "        <DT><A HREF=\"" << addresses.At(i) << "\" ADD_DATE=\"0\">Link "
        << static_cast<unsigned long long>(i) << "</A>\n";
  out << "    </DL><p>\n</DL><p>\n";
}

void WriteFloodHarvestPage(const std::string& path, std::size_t bytes, bool crafted,
                           std::uint64_t seed) {
  FloodAddresses addresses(crafted, seed);
  OutputFile out(path);
  out << "<HTML><BODY>\n";
  const std::size_t links = LinksFor(bytes, kLength + 40);
  for (std::size_t i = 0; i < links; ++i)
    out << "<P>See <A HREF=\"" << addresses.At(i) << "\">page "
        << static_cast<unsigned long long>(i) << "</A>.</P>\n";
  out << "</BODY></HTML>\n";
}

void WriteFloodCommentsPage(const std::string& path, std::size_t bytes, bool crafted,
                            std::uint64_t seed) {
  FloodAddresses addresses(crafted, seed);
  OutputFile out(path);
  out << "<HTML><BODY>" << kNewLine << kLinkAreaStart << kNewLine;
  const std::size_t links = LinksFor(bytes, kLength + 100);
  for (std::size_t i = 0; i < links; ++i)
    out << '\t' << kLinkMarker << "<LI><A HREF=\"" << addresses.At(i) << "\">Link "
        << static_cast<unsigned long long>(i) << "</A>" << kNewLine << "\t\t<P>" << kNewLine
        << "\t\t" << kCommentFrom << "note " << static_cast<unsigned long long>(i) << kCommentEnd
        << kNewLine << "\t\t</P>" << kNewLine;
  out << kLinkAreaEnd << kNewLine << "</BODY></HTML>" << kNewLine;
}

}  // namespace marlgate::bench
