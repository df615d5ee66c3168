/*
 * Builds the whole text of a new page around a link area already converted. The overload taking
 * the state cuts the definition's skeleton in two and expands each half around the area; without a
 * usable cut it falls back to the plain page. Both put the area between the START and END markers,
 * which a later rewrite must find to replace it. RewritePage encodes the result afterwards where
 * the locale needs it.
 */
#include "targets/new_document.h"

#include <optional>

#include "convert/expand.h"
#include "core/constants.h"
#include "io/codepage.h"
#include "io/lines.h"
#include "io/text.h"

namespace marlgate {
namespace {

// The skeleton's head, with the page's character set declared between its
// two parts, so that a page served without one shows its characters.
constexpr std::string_view kSkeletonHeadOpen = "<HTML><HEAD>";
constexpr std::string_view kSkeletonHeadRest = "<TITLE>untitled</TITLE></HEAD>\r\n<BODY>\r\n";
constexpr std::string_view kCharsetOpen =
    "<META http-equiv=\"Content-Type\" content=\"text/html; charset=";
constexpr std::string_view kCharsetClose = "\">";
constexpr std::string_view kSkeletonFoot = "</BODY></HTML>";

}  // namespace

std::string NewDocument(std::string_view linkArea) {
  const std::string charset = LocalePageCharset();
  std::string text;
  text.reserve(kSkeletonHeadOpen.size() + kCharsetOpen.size() + charset.size() +
               kCharsetClose.size() + kSkeletonHeadRest.size() + kLinkAreaStart.size() +
               linkArea.size() + kLinkAreaEnd.size() + kSkeletonFoot.size() + 4 * kNewLine.size());
  text.append(kSkeletonHeadOpen);
  // With an empty character set name the whole META element is left out, rather than declaring an
  // empty one.
  if (!charset.empty()) text.append(kCharsetOpen).append(charset).append(kCharsetClose);
  text.append(kSkeletonHeadRest)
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

std::string NewDocument(const State& state, std::string_view linkArea) {
  const std::optional<SkeletonParts> skeleton = CutSkeleton(state.current.Skeleton);
  if (!skeleton) return NewDocument(linkArea);
  std::string text;
  // A lower estimate only: expansion can make the halves longer, and the string then grows.
  text.reserve(state.current.Skeleton.size() + linkArea.size() + kLinkAreaStart.size() +
               kLinkAreaEnd.size() + 3 * kNewLine.size());
  AppendExpansion(state, text, skeleton->head, std::nullopt);
  text.append(kLinkAreaStart).append(kNewLine).append(linkArea).append(kNewLine);
  // No line end is added here, so the foot's first text continues the END marker's line.
  text.append(kLinkAreaEnd);
  AppendExpansion(state, text, skeleton->foot, std::nullopt);
  if (!EndsWithLineEnd(text)) text.append(kNewLine);
  return text;
}

}  // namespace marlgate
