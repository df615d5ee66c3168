#include "sources/html_harvester.h"

#include <sys/stat.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/constants.h"
#include "core/reading_status.h"
#include "core/selector.h"
#include "io/codepage.h"
#include "io/files.h"
#include "io/text.h"
#include "sources/source_reading.h"

namespace marlgate {

namespace {

constexpr std::string_view kAnchorOpening = "<A HREF=";
constexpr std::string_view kAnchorClosing = "</A>";
// The web schemes "http://" and "https://", as their common stem and what
// may follow it.
constexpr std::string_view kWebSchemeStem = "http";
constexpr std::string_view kWebSchemeTails[] = {"://", "s://"};

// An attribute value read as HTML reads it, from just behind its "=":
// blanks skipped, then quoted up to the matching quote, or unquoted up to
// the first blank or ">". A quote that is not closed inside the anchor gives
// nothing: the rest of the anchor is markup, not a value.
struct AttributeValue {
  std::string_view value;
  std::size_t end;  // where the text behind the value starts
};

std::optional<AttributeValue> ReadValue(std::string_view anchor, std::size_t at) {
  std::size_t start = at;
  while (start < anchor.size() && IsHtmlBlank(anchor[start])) ++start;
  if (start >= anchor.size()) return std::nullopt;
  const char first = anchor[start];
  if (first == '"' || first == '\'') {
    const std::size_t close = anchor.find(first, start + 1);
    if (close == npos) return std::nullopt;
    return AttributeValue{anchor.substr(start + 1, close - start - 1), close + 1};
  }
  std::size_t end = start;
  while (end < anchor.size() && !IsHtmlBlank(anchor[end]) && anchor[end] != '>') ++end;
  return AttributeValue{anchor.substr(start, end - start), end};
}

// Where the anchor's start tag ends, behind its ">", searched from behind
// the address: a ">" inside a later quoted value does not end the tag.
// Nothing when a quoted value is not closed inside the anchor.
std::optional<std::size_t> StartTagEnd(std::string_view anchor, std::size_t from) {
  // Most tags have no quote before their ">", and it stands a few bytes
  // behind the address: one short inline pass, no calls, finds it.
  for (std::size_t at = from; at < anchor.size(); ++at) {
    const char c = anchor[at];
    if (c == '>') return at + 1;
    if (c == '"' || c == '\'') break;
  }
  for (std::size_t at = from; at < anchor.size();) {
    if (anchor[at] == '>') return at + 1;
    if (anchor[at] != '=') {
      ++at;
      continue;
    }
    const auto value = ReadValue(anchor, at + 1);
    if (!value) return std::nullopt;
    at = value->end;
  }
  return std::nullopt;
}

// The link text behind the start tag up to the next "<": text and character
// references as they stand, never markup. A page's own markup around the
// text (a bold tag) gives an empty title, as it always has.
std::string_view AnchorTitle(std::string_view anchor, std::size_t afterAddress) {
  const auto begin = StartTagEnd(anchor, afterAddress);
  if (!begin) return {};
  const std::size_t lt = anchor.find('<', *begin);
  return anchor.substr(*begin, (lt == npos ? anchor.size() : lt) - *begin);
}

// The scheme of an address as a browser reads it from an attribute:
// character references decoded, tabs and line breaks dropped, leading
// blanks and control characters skipped, letter case ignored.
class SchemeReader {
 public:
  explicit SchemeReader(std::string_view url) : url_(url) {}

  // The scheme in lower case, or empty when the address has none within
  // the longest scheme looked for.
  std::string Scheme() {
    std::string scheme;
    while (scheme.size() <= kLongestScheme) {
      const int c = NextChar();
      if (c < 0) return {};
      if (c == '\t' || c == '\n' || c == '\r') continue;
      if (scheme.empty() && c <= ' ') continue;
      if (c == ':') return scheme;
      scheme += ToLowerAscii(static_cast<char>(c));
    }
    return {};
  }

 private:
  static constexpr std::size_t kLongestScheme = 16;

  // The next character, a reference decoded (only the ASCII ones matter
  // here: others give a character that ends any scheme); -1 at the end.
  int NextChar() {
    if (at_ >= url_.size()) return -1;
    const char c = url_[at_++];
    if (c != '&') return static_cast<unsigned char>(c);
    if (url_.substr(at_).starts_with('#')) return NumericReference();
    for (const auto& [name, value] : kNamedReferences) {
      if (url_.substr(at_).starts_with(name)) {
        at_ += name.size();
        return value;
      }
    }
    return '&';
  }

  int NumericReference() {
    std::size_t at = at_ + 1;
    const bool hex = at < url_.size() && (url_[at] == 'x' || url_[at] == 'X');
    if (hex) ++at;
    unsigned value = 0;
    const std::size_t digitsFrom = at;
    for (; at < url_.size() && value < 0x110000; ++at) {
      const char d = url_[at];
      if (d >= '0' && d <= '9') {
        value = value * (hex ? 16 : 10) + static_cast<unsigned>(d - '0');
      } else if (hex && ToLowerAscii(d) >= 'a' && ToLowerAscii(d) <= 'f') {
        value = value * 16 + static_cast<unsigned>(ToLowerAscii(d) - 'a' + 10);
      } else {
        break;
      }
    }
    if (at == digitsFrom) return '&';
    if (at < url_.size() && url_[at] == ';') ++at;
    at_ = at;
    return value < 0x80 ? static_cast<int>(value) : 0x80;
  }

  static constexpr std::pair<std::string_view, char> kNamedReferences[] = {
      {"colon;", ':'}, {"Tab;", '\t'}, {"NewLine;", '\n'}};
  std::string_view url_;
  std::size_t at_ = 0;
};

// Addresses that run script or carry a page of their own: from a foreign
// page they are not links (the user's own bookmarks keep them).
bool IsScriptScheme(std::string_view scheme) {
  return EqualsNoCase(scheme, "javascript") || EqualsNoCase(scheme, "vbscript") ||
         EqualsNoCase(scheme, "data");
}

bool IsScriptAddress(std::string_view url) {
  if (url.starts_with(kWebSchemeStem)) {
    const std::string_view rest = url.substr(kWebSchemeStem.size());
    for (std::string_view tail : kWebSchemeTails)
      if (rest.starts_with(tail)) return false;
  }
  // Most others spell their scheme plainly: it is the text before the
  // first ":"; only one with a reference, a blank or a control character
  // in front of that needs the full reading.
  const std::size_t colon = url.find(':');
  if (colon == npos) return false;
  const std::string_view plain = url.substr(0, colon);
  if (std::all_of(plain.begin(), plain.end(),
                  [](char c) { return static_cast<unsigned char>(c) > ' ' && c != '&'; }))
    return IsScriptScheme(plain);
  return IsScriptScheme(SchemeReader(url).Scheme());
}

// "http://" or "https://" anywhere in the address, found in one pass.
bool IsWebAddress(std::string_view url) {
  for (std::size_t at = url.find(kWebSchemeStem); at != npos;
       at = url.find(kWebSchemeStem, at + 1)) {
    const std::string_view rest = url.substr(at + kWebSchemeStem.size());
    for (std::string_view tail : kWebSchemeTails)
      if (rest.starts_with(tail)) return true;
  }
  return false;
}

// A search for a tag of up to eight bytes that starts with "<", ASCII case
// ignored. Each "<" is found inline, 32 bytes a step, and the rest is
// compared as one word: a page has a "<" every few dozen bytes, so each one
// must cost little, less than a call of memchr.
template <std::size_t N>
class TagFinder {
  static_assert(N >= 1 && N <= sizeof(std::uint64_t));

 public:
  constexpr explicit TagFinder(std::string_view tag) {
    std::array<char, sizeof(std::uint64_t)> folded{}, fold{}, keep{};
    for (std::size_t i = 0; i < N; ++i) {
      const bool letter = ToLowerAscii(tag[i]) != ToUpperAscii(tag[i]);
      folded[i] = ToLowerAscii(tag[i]);
      fold[i] = letter ? kCaseBit : 0;
      keep[i] = static_cast<char>(0xFF);
    }
    folded_ = std::bit_cast<std::uint64_t>(folded);
    fold_ = std::bit_cast<std::uint64_t>(fold);
    keep_ = std::bit_cast<std::uint64_t>(keep);
  }

  // First position at or after `from` where the tag starts; npos if none.
  std::size_t Find(std::string_view text, std::size_t from) const {
    if (from > text.size() || text.size() - from < N) return npos;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* const last = end - N;
    const char* at = begin + from;
#if defined(__SSE2__)
    const __m128i opening = _mm_set1_epi8('<');
    for (; end - at >= 32; at += 32) {
      const __m128i low =
          _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), opening);
      const __m128i high =
          _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16)), opening);
      if (_mm_movemask_epi8(_mm_or_si128(low, high)) == 0) continue;
      for (auto hits = static_cast<std::uint32_t>(_mm_movemask_epi8(low)) |
                       static_cast<std::uint32_t>(_mm_movemask_epi8(high)) << 16;
           hits != 0; hits &= hits - 1) {
        const char* const candidate = at + std::countr_zero(hits);
        if (candidate > last) return npos;
        if (Matches(candidate)) return static_cast<std::size_t>(candidate - begin);
      }
    }
#endif
    for (; at <= last; ++at) {
      at = static_cast<const char*>(std::memchr(at, '<', static_cast<std::size_t>(last - at) + 1));
      if (!at) return npos;
      if (Matches(at)) return static_cast<std::size_t>(at - begin);
    }
    return npos;
  }

 private:
  // The bit that tells an ASCII letter's cases apart.
  static constexpr char kCaseBit = 0x20;

  bool Matches(const char* at) const {
    std::uint64_t word = 0;
    std::memcpy(&word, at, N);
    return ((word | fold_) & keep_) == folded_;
  }

  std::uint64_t folded_ = 0, fold_ = 0, keep_ = 0;
};

constexpr TagFinder<kAnchorOpening.size()> kFindOpening(kAnchorOpening);
constexpr TagFinder<kAnchorClosing.size()> kFindClosing(kAnchorClosing);

// Links wait a few places before they are added under the root, so that the
// index slot of each address is on its way from memory (Prepare) while the
// next anchors are found; the adds keep the order of the page. A link's
// status is asked for when it is found, so that the yield of its anchor can
// show it.
class PendingLinks {
 public:
  PendingLinks(State& state, std::optional<NodeId> root) : state_(state), root_(root) {}
  PendingLinks(const PendingLinks&) = delete;
  PendingLinks& operator=(const PendingLinks&) = delete;

  void Push(std::string_view url, std::string_view title) {
    if (count_ == kAhead) AddOldest();
    ring_[(first_ + count_) % kAhead] = {state_.tree.Prepare(url), title};
    ++count_;
    status_.Read(title);
  }
  // Also sets the status the links held back; call while their text lies
  // where they were found.
  void AddAll() {
    while (count_ > 0) AddOldest();
    status_.ShowLast();
  }

 private:
  static constexpr std::size_t kAhead = 8;
  struct Link {
    BookmarkTree::HashedKey url;
    std::string_view title;
  };

  void AddOldest() {
    const Link& link = ring_[first_];
    // Without a root (no ResetTree) nothing is added, as Add under an
    // unknown parent would refuse it.
    if (root_) state_.tree.AddChild(*root_, link.url, link.title);
    first_ = (first_ + 1) % kAhead;
    --count_;
  }

  State& state_;
  const std::optional<NodeId> root_;
  std::array<Link, kAhead> ring_{};
  std::size_t first_ = 0, count_ = 0;
  ReadingStatus status_{state_};
};

void HarvestAnchor(PendingLinks& links, std::string_view anchor) {
  const auto href = ReadValue(anchor, kAnchorOpening.size());
  if (!href || !IsWebAddress(href->value) || IsScriptAddress(href->value)) return;
  links.Push(href->value, AnchorTitle(anchor, href->end));
}

// Finds the anchors of a text that may arrive in pieces. Scan handles what it
// can of the text it is given and tells where the unfinished rest starts; that
// rest comes again, with more behind it, in the next call.
class AnchorScanner {
 public:
  // The root is looked up once: finding it again for every anchor would
  // cost a hash and a probe each time.
  explicit AnchorScanner(State& state) : state_(state), links_(state, RootNode(state)) {}

  std::size_t Scan(std::string_view text, bool atEnd) {
    for (std::size_t pos = 0;;) {
      const std::size_t open = kFindOpening.Find(text, pos);
      if (open == npos) return atEnd ? text.size() : std::max(pos, OpeningMayStart(text));
      std::size_t close = npos;
      if (closingTagsLeft_) {
        close = kFindClosing.Find(text, open + kAnchorOpening.size());
        if (close == npos && !atEnd) return open;  // it may close in the next piece
        // No closing tag is left, so no later opening has one either;
        // remembering that keeps a page of unclosed anchors linear.
        closingTagsLeft_ = close != npos;
      }
      if (close == npos) {
        pos = open + 1;
      } else {
        const std::size_t end = close + kAnchorClosing.size();
        HarvestAnchor(links_, text.substr(open, end - open));
        pos = end;
      }
      Yield(state_);
    }
  }

  // Adds the links still waiting; the texts they were found in may go after.
  void AddPending() { links_.AddAll(); }

 private:
  // Where an opening tag cut off by the end of the piece could start.
  static std::size_t OpeningMayStart(std::string_view text) {
    const std::size_t cut = kAnchorOpening.size() - 1;
    return text.size() > cut ? text.size() - cut : 0;
  }

  State& state_;
  PendingLinks links_;
  bool closingTagsLeft_ = true;
};

// Once the first piece is read the page's density of links is known; the
// tree is sized for the whole file from it, so it does not grow step by step.
void ReserveForWholeFile(State& state, int fd, std::size_t bytesSeen) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size <= 0 || bytesSeen == 0) return;
  const auto size = static_cast<double>(st.st_size);
  const auto seen = static_cast<double>(bytesSeen);
  state.tree.Reserve(
      static_cast<std::size_t>(static_cast<double>(state.tree.Count()) * size / seen));
}

// The file is read in pieces through one buffer, so the memory a page
// costs follows its longest anchor, not its size. The buffer grows only
// while one unfinished anchor fills more than half of it, doubling, so
// rescanning that anchor for its end stays linear.
bool HarvestFile(State& state, int fd) {
  AnchorScanner scanner(state);
  std::vector<char> buffer(kFileReadPiece);
  std::size_t kept = 0;
  for (bool first = true;; first = false) {
    if (kept > buffer.size() / 2) buffer.resize(buffer.size() * 2);
    const ssize_t got = ReadSome(fd, buffer.data() + kept, buffer.size() - kept);
    if (got < 0) return false;
    const bool atEnd = got == 0;
    const std::size_t filled = kept + static_cast<std::size_t>(got);
    const std::size_t done = scanner.Scan({buffer.data(), filled}, atEnd);
    scanner.AddPending();
    if (atEnd) return true;
    if (first) ReserveForWholeFile(state, fd, filled);
    kept = filled - done;
    std::memmove(buffer.data(), buffer.data() + done, kept);
  }
}

}  // namespace

void HarvestLinks(State& state, std::string_view text) {
  AnchorScanner scanner(state);
  scanner.Scan(text, true);
  scanner.AddPending();
}

namespace {

// "Can not open" with the path and the system's reason; the tree stays the
// bare root and the selector empty.
Outcome CanNotHarvest(State& state, const std::string& path, int error) {
  return EndFailedRead(state, CanNotRead(path, ChosenFileReason(path, error)));
}

}  // namespace

void ReadAnyHtmlFile(State& state, const std::string& path) {
  ShowOutcome(state, TryReadAnyHtmlFile(state, path));
}

Outcome TryReadAnyHtmlFile(State& state, const std::string& path) {
  ResetTree(state);
  if (!LocaleIsPassThrough()) {
    // Another character set is decoded as a whole: a piece could end inside
    // a character.
    errno = 0;
    const auto text = ReadTextFile(path);
    if (!text) return CanNotHarvest(state, path, errno);
    HarvestLinks(state, *text);
  } else {
    errno = 0;
    FileDescriptor fd(OpenRegularFile(path));
    if (fd.get() < 0) return CanNotHarvest(state, path, errno);
    if (!HarvestFile(state, fd.get())) {
      const int error = errno;
      ResetTree(state);  // a read that failed half-way leaves nothing
      return CanNotHarvest(state, path, error);
    }
  }
  FinishReading(state);
  return Outcome::Done();
}

}  // namespace marlgate
