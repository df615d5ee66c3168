#include "targets/link_area.h"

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

// Every written file ends its last line; adding one unconditionally would
// grow the page by a line on every regeneration.
void EndLastLine(std::string& text) {
  if (!EndsWithLineEnd(text)) text += kNewLine;
}

}  // namespace

std::optional<std::string> ReplaceLinkArea(std::string_view page, std::string_view linkArea) {
  const std::size_t start = FindNoCase(page, kLinkAreaStart);
  if (start == npos) return std::nullopt;
  // An END marker ahead of START would make the text before START appear twice.
  const std::size_t end = FindNoCase(page, kLinkAreaEnd, start + kLinkAreaStart.size());
  if (end == npos) return std::nullopt;

  const std::string_view head = page.substr(0, start);
  const std::string_view tail = page.substr(end);
  std::string text;
  text.reserve(head.size() + kLinkAreaStart.size() + kNewLine.size() + linkArea.size() +
               tail.size() + kNewLine.size());
  text.append(head).append(kLinkAreaStart).append(kNewLine).append(linkArea).append(tail);
  EndLastLine(text);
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
  if (convertFirst) {
    if (!RequireTree(state)) return PageWrite::Refused;
    LoadComments(state, path);
    ConvertTree(state);
  }

  std::optional<std::string> text;
  if (const std::optional<std::string> page = ReadTextFile(path)) {
    text = ReplaceLinkArea(*page, state.output);
    if (!text) {
      ShowError(state, kMsgNoLinkage);
      return PageWrite::Refused;
    }
  } else if (FileExists(path)) {
    // There, but unreadable: never replace what could not be looked at.
    ShowError(state, kMsgNoLinkage);
    return PageWrite::Refused;
  } else if (convertFirst) {
    ShowError(state, kMsgFileNotExist);
    return PageWrite::Refused;
  } else {
    text = NewDocument(state.output);
  }

  if (!ReplaceFile(path, *text)) {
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
