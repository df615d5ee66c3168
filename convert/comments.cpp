#include "convert/comments.h"

#include <algorithm>
#include <string>

#include "core/constants.h"
#include "core/files.h"
#include "core/text.h"

namespace marlgate {
namespace {

constexpr std::string_view kAnchorClose = "</A>";
constexpr std::string_view kHttp = "http://";
constexpr std::string_view kHttps = "https://";
constexpr char kQuote = '"';
// Where an address without a closing double quote ends.
constexpr std::string_view kUnquotedUrlEnd = " \t\r\n'><";
// A piece begins this many characters after the start of a link marker: the
// marker and the one character behind it.
constexpr std::size_t kCharsPastMarker = 17;
// The remainder begins this many characters after the start of "</A>".
constexpr std::size_t kCharsPastAnchorClose = 5;

std::size_t CharsFrom(std::string_view text, std::size_t start, std::size_t chars) {
  return start + OffsetOfChar(text.substr(start), chars);
}

// The first "http://" or "https://", whichever comes first.
std::size_t FindUrlStart(std::string_view anchor) {
  return std::min(anchor.find(kHttp), anchor.find(kHttps));
}

std::string_view UrlIn(std::string_view anchor) {
  const std::size_t start = FindUrlStart(anchor);
  if (start == npos) return {};
  std::size_t end = anchor.find(kQuote, start);
  if (end == npos) end = anchor.find_first_of(kUnquotedUrlEnd, start);
  return anchor.substr(start, end == npos ? npos : end - start);
}

std::string_view CommentIn(std::string_view remainder) {
  const std::size_t from = remainder.find(kCommentFrom);
  if (from != npos) remainder.remove_prefix(from + kCommentFrom.size());
  return remainder.substr(0, remainder.find(kCommentEnd));
}

// One link's piece: stores its comment under its address, if it has one.
void LoadPiece(State& state, std::string_view piece) {
  const std::size_t close = FindNoCase(piece, kAnchorClose);
  if (close == npos) return;
  const std::string_view url = UrlIn(piece.substr(0, close + 1));
  if (url.empty()) return;
  const std::string_view remainder = piece.substr(CharsFrom(piece, close, kCharsPastAnchorClose));
  state.comments.AddIfAbsent(url, CommentIn(remainder));
  SetStatus(state, kStatusLoadingComment, url);
  Yield(state);
}

}  // namespace

void LoadCommentsFromText(State& state, std::string_view text) {
  std::size_t marker = text.find(kLinkMarker);
  while (marker != npos) {
    const std::size_t begin = CharsFrom(text, marker, kCharsPastMarker);
    marker = text.find(kLinkMarker, begin);
    // A piece keeps the "<" of the next marker.
    const std::size_t end = marker == npos ? text.size() : marker + 1;
    LoadPiece(state, text.substr(begin, end - begin));
  }
  SetStatus(state, kStatusLoadingCommentComplete);
  Yield(state);
}

void LoadComments(State& state, const std::string& path) {
  const auto text = ReadTextFile(path);
  if (!text) return;
  LoadCommentsFromText(state, *text);
}

}  // namespace marlgate
