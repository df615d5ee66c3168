#include "convert/comments.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "convert/link_address.h"
#include "core/constants.h"
#include "core/note_key.h"
#include "core/reading_status.h"
#include "io/codepage.h"
#include "io/file_reading.h"
#include "io/files.h"
#include "io/text.h"
#include "io/whole_file.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace marlgate {
namespace {

constexpr std::string_view kAnchorClose = "</A>";
// Around the address of a Markdown link written "[title](<address>)".
constexpr std::string_view kMarkdownAddressOpen = "](<";
constexpr char kMarkdownAddressClose = '>';
// A piece begins this many characters after the start of a link marker: the
// marker and the one character behind it.
constexpr std::size_t kCharsPastMarker = 17;
// The remainder begins this many characters after the start of "</A>".
constexpr std::size_t kCharsPastAnchorClose = 5;

std::size_t CharsFrom(std::string_view text, std::size_t start, std::size_t chars) {
  return start + OffsetOfChar(text.substr(start), chars);
}

// A generated page holds about this many bytes per link: sizes the table up front.
constexpr std::size_t kPageBytesPerLink = 150;

std::string_view CommentIn(std::string_view remainder) {
  const std::size_t from = remainder.find(kCommentFrom);
  if (from != npos) remainder.remove_prefix(from + kCommentFrom.size());
  return remainder.substr(0, remainder.find(kCommentEnd));
}

// One link's address, hashed, and its comment.
struct LinkComment {
  CommentsTable::HashedUrl url;
  std::string_view comment;
};

// A Markdown item, "[title](<address>)": the address between its first
// "](<" and the next ">", the remainder behind that ">".
std::optional<LinkComment> MarkdownLinkIn(const CommentsTable& table, std::string_view piece) {
  const std::size_t open = piece.find(kMarkdownAddressOpen);
  if (open == npos) return std::nullopt;
  const std::size_t start = open + kMarkdownAddressOpen.size();
  const std::size_t close = piece.find(kMarkdownAddressClose, start);
  if (close == npos || close == start) return std::nullopt;
  return LinkComment{table.Prepare(piece.substr(start, close - start)),
                     CommentIn(piece.substr(close + 1))};
}

// The link of a piece, if it has an address. `lead` is the character the
// piece leaves out behind its link marker, mostly the "<" of the first tag.
// A piece whose "](<" comes before any "</A>" is a Markdown item: its note
// may hold links of its own.
std::optional<LinkComment> LinkIn(const CommentsTable& table, std::string_view lead,
                                  std::string_view piece) {
  const std::size_t close = FindNoCase(piece, kAnchorClose);
  if (close == npos || piece.substr(0, close).find(kMarkdownAddressOpen) != npos)
    return MarkdownLinkIn(table, piece);
  const std::string_view anchor(lead.data(), lead.size() + close + 1);
  const std::string_view url = AddressIn(anchor);
  if (url.empty()) return std::nullopt;
  const std::string_view remainder = piece.substr(CharsFrom(piece, close, kCharsPastAnchorClose));
  return LinkComment{table.Prepare(url), CommentIn(remainder)};
}

void Store(State& state, ReadingStatus& status, const LinkComment& link,
           std::optional<std::uint32_t> ownPage) {
  if (ownPage)
    state.comments.AddFromOwnPage(link.url, link.comment, *ownPage);
  else
    state.comments.AddIfAbsent(link.url, link.comment);
  status.Read(link.url.url);
  Yield(state);
}

// The next link marker at or after `from`. A page has many "<" for each
// marker, so sixteen places are looked at in one step for the marker's first
// and last bytes, and only where both match is the whole marker compared.
std::size_t FindMarker(std::string_view text, std::size_t from) {
#if defined(__SSE2__)
  constexpr std::size_t kLanes = 16;
  constexpr std::size_t kSpan = kLinkMarker.size() - 1;
  const __m128i first = _mm_set1_epi8(kLinkMarker.front());
  const __m128i last = _mm_set1_epi8(kLinkMarker.back());
  for (; from + kSpan + kLanes <= text.size(); from += kLanes) {
    const char* at = text.data() + from;
    const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + kSpan));
    auto both = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, last))));
    for (; both != 0; both &= both - 1) {
      const auto lane = static_cast<std::size_t>(__builtin_ctz(both));
      if (std::memcmp(at + lane, kLinkMarker.data(), kLinkMarker.size()) == 0) return from + lane;
    }
  }
#endif
  return text.find(kLinkMarker, from);
}

// Calls `visit` with each link piece of a page: the bytes between a marker
// and the piece, and the piece itself, which keeps the "<" of the next marker.
template <typename Visit>
void ForEachPiece(std::string_view text, Visit&& visit) {
  std::size_t marker = FindMarker(text, 0);
  while (marker != npos) {
    const std::size_t markerEnd = marker + kLinkMarker.size();
    const std::size_t begin = CharsFrom(text, marker, kCharsPastMarker);
    marker = FindMarker(text, begin);
    const std::size_t end = marker == npos ? text.size() : marker + 1;
    visit(text.substr(markerEnd, begin - markerEnd), text.substr(begin, end - begin));
  }
}

// Bytes behind a marker's start that decide where its piece begins: the
// marker and the characters behind it, each of at most four bytes.
constexpr std::size_t kMarkerSpan = kLinkMarker.size() + 4 * (kCharsPastMarker + 1);
// Bytes at the end of a piece of text where a marker may start that the
// next piece completes.
constexpr std::size_t kSplitMarker = kLinkMarker.size() - 1;

// ForEachPiece over a page's text held a part at a time: gives `visit` each
// piece of `text` that is whole (every one when `atEnd`: nothing follows),
// and tells how many bytes at the front of `text` are no longer needed; the
// caller drops them before the next call, which gets the text behind them
// with more appended. `marker` (where the next piece's marker starts, npos
// when not found yet) and `searched` (where the search for the marker
// behind it goes on) carry over from call to call.
template <typename Visit>
std::size_t CutPieces(std::string_view text, bool atEnd, std::size_t& marker, std::size_t& searched,
                      Visit&& visit) {
  std::size_t keep = 0;
  for (;;) {
    if (marker == npos) {
      marker = FindMarker(text, searched);
      if (marker == npos) {
        if (atEnd)
          keep = text.size();
        else if (text.size() > kSplitMarker)
          keep = text.size() - kSplitMarker;
        break;
      }
    }
    if (!atEnd && text.size() - marker < kMarkerSpan) {
      keep = marker;
      break;
    }
    const std::size_t begin = CharsFrom(text, marker, kCharsPastMarker);
    const std::size_t next = FindMarker(text, std::max(begin, searched));
    if (next == npos && !atEnd) {
      searched = std::max(begin, text.size() > kSplitMarker ? text.size() - kSplitMarker : 0);
      keep = marker;
      break;
    }
    const std::size_t markerEnd = marker + kLinkMarker.size();
    const std::size_t end = next == npos ? text.size() : next + 1;
    visit(text.substr(markerEnd, begin - markerEnd), text.substr(begin, end - begin));
    marker = next;
    searched = 0;
    if (next == npos) {
      keep = text.size();
      break;
    }
  }
  if (marker != npos) marker -= keep;
  searched = searched > keep ? searched - keep : 0;
  return keep;
}

// A page read in pieces of kFileReadPiece into one buffer that is reused:
// its text is only parsed, and what outlives the parse is copied into the
// table, so a page of any size costs no fresh memory of its size.
class PageStream {
 public:
  // `read`, when given, is shown every piece as it is read.
  PageStream(int fd, const std::function<void(std::string_view)>* read) : fd_(fd), read_(read) {}
  // What is held, from the first byte not yet given up.
  std::string_view Text() const { return {buffer_.get() + start_, filled_ - start_}; }
  bool AtEnd() const { return end_; }
  // Gives up the bytes before `keep` of Text() and reads the next piece
  // behind the rest; false when the file cannot be read.
  bool Next(std::size_t keep) {
    start_ += keep;
    const std::size_t held = filled_ - start_;
    if (held + kFileReadPiece > capacity_) {
      capacity_ = std::max(2 * capacity_, held + kFileReadPiece);
      auto grown = std::make_unique_for_overwrite<char[]>(capacity_);
      if (held > 0) std::memcpy(grown.get(), buffer_.get() + start_, held);
      buffer_ = std::move(grown);
    } else if (held > 0) {
      std::memmove(buffer_.get(), buffer_.get() + start_, held);
    }
    start_ = 0;
    filled_ = held;
    const ssize_t got = ReadSome(fd_, buffer_.get() + filled_, kFileReadPiece);
    if (got < 0) return false;
    end_ = got == 0;
    if (read_ && got > 0) (*read_)({buffer_.get() + filled_, static_cast<std::size_t>(got)});
    filled_ += static_cast<std::size_t>(got);
    return true;
  }

 private:
  int fd_;
  const std::function<void(std::string_view)>* read_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0, start_ = 0, filled_ = 0;
  bool end_ = false;
};

// ForEachPiece over a page read in pieces: the same pieces, each given once
// it is whole. `beforeNext` runs before each read, since the views of the
// pieces given so far end with it. False when the file cannot be read.
template <typename Visit, typename BeforeNext>
bool ForEachStreamedPiece(PageStream& stream, Visit&& visit, BeforeNext&& beforeNext) {
  std::size_t marker = npos, searched = 0;
  for (;;) {
    const std::size_t keep = CutPieces(stream.Text(), stream.AtEnd(), marker, searched, visit);
    if (stream.AtEnd()) return true;
    beforeNext();
    if (!stream.Next(keep)) return false;
  }
}

// Links wait in a short queue before they are stored: while the next pieces
// are cut, the table's slots of the waiting ones are fetched from memory.
// The adds, the status lines and the yields keep the order of the pieces.
// A link's status is built only when the front end shows it now.
class WaitingLinks {
 public:
  WaitingLinks(State& state, std::optional<std::uint32_t> ownPage)
      : state_(state), ownPage_(ownPage) {}
  void Push(LinkComment&& link) {
    if (count_ == kDepth) Pop();
    links_[(first_ + count_++) % kDepth] = std::move(link);
  }
  void StoreAll() {
    while (count_ > 0) Pop();
  }
  // Stores the waiting links and sets the status of the last one stored, as
  // if every status had been shown; call before the text of the links goes.
  void StoreAllAndShowLast() {
    StoreAll();
    status_.ShowLast();
  }

 private:
  static constexpr std::size_t kDepth = 4;
  void Pop() {
    Store(state_, status_, links_[first_], ownPage_);
    first_ = (first_ + 1) % kDepth;
    --count_;
  }
  State& state_;
  ReadingStatus status_{state_, kStatusLoadingComment, &Ui::commentLoaded};
  std::optional<std::uint32_t> ownPage_;
  std::array<LinkComment, kDepth> links_{};
  std::size_t first_ = 0, count_ = 0;
};

}  // namespace

void ForEachPageNote(std::string_view text,
                     const std::function<void(std::string_view, std::string_view)>& visit) {
  const CommentsTable keys;
  ForEachPiece(text, [&](std::string_view head, std::string_view piece) {
    if (const auto link = LinkIn(keys, head, piece)) visit(link->url.url, link->comment);
  });
}

void PageNotesOfPieces::Add(std::string_view piece) {
  held_.append(piece);
  Cut(false);
}

void PageNotesOfPieces::End() {
  Cut(true);
  held_.clear();
  marker_ = npos;
  searched_ = 0;
}

// The text is pushed instead of read: a link whose piece may still grow
// waits, with the text from its marker on.
void PageNotesOfPieces::Cut(bool atEnd) {
  const std::size_t keep = CutPieces(held_, atEnd, marker_, searched_,
                                     [&](std::string_view head, std::string_view piece) {
                                       if (const auto link = LinkIn(keys_, head, piece))
                                         visit_(link->url.url, link->comment);
                                     });
  held_.erase(0, keep);
}

namespace {

// Room for the links of a page of `bytes` bytes.
void ReserveForPage(State& state, std::size_t bytes) {
  state.comments.Reserve(bytes / kPageBytesPerLink);
}

void FinishLoading(State& state, WaitingLinks& waiting) {
  waiting.StoreAll();
  state.comments.ReleaseUnused();
  SetStatus(state, kStatusLoadingCommentComplete);
  Yield(state);
}

}  // namespace

void LoadCommentsFromText(State& state, std::string_view text,
                          std::optional<std::uint32_t> ownPage) {
  ReserveForPage(state, text.size());
  WaitingLinks waiting(state, ownPage);
  ForEachPiece(text, [&](std::string_view head, std::string_view piece) {
    if (auto link = LinkIn(state.comments, head, piece)) waiting.Push(std::move(*link));
  });
  FinishLoading(state, waiting);
}

void LoadCommentsFromFileBytes(State& state, std::string_view bytes,
                               std::optional<std::uint32_t> ownPage) {
  LoadCommentsFromText(state, LocaleIsPassThrough() ? bytes : DecodeFromLocale(bytes), ownPage);
}

// The page is read in pieces through one buffer. Where the locale's
// character set is not UTF-8, it is read whole, into memory that is not
// cleared first, and decoded at once. A page that cannot be read to its end
// keeps the comments read before the failure.
void LoadComments(State& state, const std::string& path) {
  FileDescriptor page(OpenRegularFile(path));
  if (page.get() < 0) return;
  if (!LocaleIsPassThrough()) {
    int error = 0;
    constexpr std::size_t kAnySize = std::numeric_limits<std::size_t>::max();
    const auto bytes = WholeFile::ReadIn(std::move(page), 0, kAnySize, error);
    if (bytes) LoadCommentsFromFileBytes(state, bytes->Bytes());
    return;
  }
  (void)LoadCommentsFromOpenPage(state, page.get(), std::nullopt, nullptr);
}

bool LoadCommentsFromOpenPage(State& state, int fd, std::optional<std::uint32_t> ownPage,
                              const std::function<void(std::string_view)>& read) {
  struct stat status {};
  if (::fstat(fd, &status) == 0) ReserveForPage(state, static_cast<std::size_t>(status.st_size));
  WaitingLinks waiting(state, ownPage);
  PageStream stream(fd, read ? &read : nullptr);
  const bool whole = ForEachStreamedPiece(
      stream,
      [&](std::string_view head, std::string_view piece) {
        if (auto link = LinkIn(state.comments, head, piece)) waiting.Push(std::move(*link));
      },
      [&] { waiting.StoreAllAndShowLast(); });
  if (whole)
    FinishLoading(state, waiting);
  else
    waiting.StoreAllAndShowLast();
  return whole;
}

}  // namespace marlgate
