#include "targets/link_area.h"

#include <array>

#include "convert/comments.h"
#include "convert/convert_tree.h"
#include "core/constants.h"
#include "core/files.h"
#include "core/text.h"

namespace marlgate {
namespace {

constexpr std::string_view kSkeletonHead =
    "<HTML><HEAD><TITLE>untitled</TITLE></HEAD>\r\n<BODY>\r\n";
constexpr std::string_view kSkeletonFoot = "</BODY></HTML>";

bool EndsWithLineEnd(std::string_view text) {
  // LF is this platform's own line end, so a page written here that ends
  // with one is not given a second, empty last line.
  return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

// FindNoCase for a marker, led by the marker's "[": a byte without case
// that a page rarely holds, where "<" comes every few dozen bytes. The
// link area of a large page is scanned whole for the END marker.
std::size_t FindMarker(std::string_view page, std::string_view marker, std::size_t from = 0) {
  const std::size_t lead = marker.find('[');
  if (lead == npos) return FindNoCase(page, marker, from);
  if (from > page.size() || page.size() - from < marker.size()) return npos;
  const std::size_t last = page.size() - marker.size();
  for (std::size_t at = page.find('[', from + lead); at != npos && at - lead <= last;
       at = page.find('[', at + 1))
    if (EqualsNoCase(page.substr(at - lead, marker.size()), marker)) return at - lead;
  return npos;
}

// The new page in the order it is written: head, START marker, line end,
// link area, END marker with the rest, and a line end when the rest does
// not end its last line (adding one unconditionally would grow the page by
// a line on every regeneration).
using PageParts = std::array<std::string_view, 6>;

std::optional<PageParts> SplicedPage(std::string_view page, std::string_view linkArea) {
  const std::size_t start = FindMarker(page, kLinkAreaStart);
  if (start == npos) return std::nullopt;
  // An END marker ahead of START would make the text before START appear twice.
  const std::size_t end = FindMarker(page, kLinkAreaEnd, start + kLinkAreaStart.size());
  if (end == npos) return std::nullopt;
  const std::string_view tail = page.substr(end);
  return PageParts{page.substr(0, start),
                   kLinkAreaStart,
                   kNewLine,
                   linkArea,
                   tail,
                   EndsWithLineEnd(tail) ? std::string_view() : kNewLine};
}

}  // namespace

std::optional<std::string> ReplaceLinkArea(std::string_view page, std::string_view linkArea) {
  const auto parts = SplicedPage(page, linkArea);
  if (!parts) return std::nullopt;
  std::size_t size = 0;
  for (std::string_view part : *parts) size += part.size();
  std::string text;
  text.reserve(size);
  for (std::string_view part : *parts) text += part;
  return text;
}

std::string NewDocument(std::string_view linkArea) {
  std::string text;
  text.reserve(kSkeletonHead.size() + kLinkAreaStart.size() + linkArea.size() +
               kLinkAreaEnd.size() + kSkeletonFoot.size() + 4 * kNewLine.size());
  text.append(kSkeletonHead)
      .append(kLinkAreaStart)
      .append(kNewLine)
      .append(linkArea)
      .append(kNewLine)
      .append(kLinkAreaEnd)
      .append(kNewLine)
      .append(kSkeletonFoot)
      .append(kNewLine);
  return text;
}

PageWrite WriteLinkAreaReporting(State& state, const std::string& path, bool convertFirst) {
  if (convertFirst && !RequireTree(state)) return PageWrite::Refused;
  // Read once: the same text gives the comments and is then rewritten.
  const std::optional<std::string> page = ReadTextFile(path);
  if (convertFirst) {
    // The comments on this page now, not those of an earlier conversion.
    state.comments.Clear();
    if (page) LoadCommentsFromText(state, *page);
    ConvertTree(state);
  }

  // The page is written in parts around the new link area, so the new
  // text is never built beside the old page.
  bool written = false;
  if (page) {
    const auto parts = SplicedPage(*page, state.output);
    if (!parts) {
      ShowError(state, kMsgNoLinkage);
      return PageWrite::Refused;
    }
    written = ReplaceFile(path, *parts);
  } else if (FileExists(path)) {
    // There, but unreadable: never replace what could not be looked at.
    ShowError(state, kMsgNoLinkage);
    return PageWrite::Refused;
  } else if (convertFirst) {
    ShowError(state, kMsgFileNotExist);
    return PageWrite::Refused;
  } else {
    written = ReplaceFile(path, NewDocument(state.output));
  }

  if (!written) {
    ShowError(state, std::string(kMsgCanNotWrite) + path);
    return PageWrite::Failed;
  }
  SetStatus(state, kStatusHtmlFileComplete);
  return PageWrite::Written;
}

void WriteLinkArea(State& state, const std::string& path, bool convertFirst) {
  WriteLinkAreaReporting(state, path, convertFirst);
}

}  // namespace marlgate
