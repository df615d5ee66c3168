#include "sources/html_harvester.h"

#include <optional>

#include "core/constants.h"
#include "core/files.h"
#include "core/selector.h"
#include "core/text.h"

namespace marlgate {

namespace {

constexpr std::string_view kAnchorOpening = "<A HREF=";
constexpr std::string_view kAnchorClosing = "</A>";
constexpr std::string_view kWebSchemes[] = {"http://", "https://"};
constexpr std::string_view kHtmlBlanks = " \t\r\n\f";
constexpr std::string_view kUnquotedEnd = " \t\r\n\f>";

// The address of an anchor, read as HTML reads an attribute value: blanks
// after "=" skipped, then quoted up to the matching quote, or unquoted up to
// the first blank or ">". A quote that is not closed inside the anchor gives
// nothing: the rest of the anchor is markup, not an address.
std::optional<std::string_view> AnchorAddress(std::string_view afterEquals) {
  const std::size_t start = afterEquals.find_first_not_of(kHtmlBlanks);
  if (start == npos) return std::nullopt;
  const char first = afterEquals[start];
  if (first == '"' || first == '\'') {
    const std::size_t close = afterEquals.find(first, start + 1);
    if (close == npos) return std::nullopt;
    return afterEquals.substr(start + 1, close - start - 1);
  }
  const std::size_t end = afterEquals.find_first_of(kUnquotedEnd, start);
  return afterEquals.substr(start, end - start);
}

// After the anchor's first ">" up to the next "<".
std::string_view AnchorTitle(std::string_view anchor) {
  const std::size_t gt = anchor.find('>');
  if (gt == npos) return {};
  const std::size_t begin = gt + 1;
  const std::size_t lt = anchor.find('<', begin);
  return anchor.substr(begin, (lt == npos ? anchor.size() : lt) - begin);
}

bool IsWebAddress(std::string_view url) {
  for (std::string_view scheme : kWebSchemes)
    if (url.find(scheme) != npos) return true;
  return false;
}

void HarvestAnchor(State& state, std::string_view anchor) {
  const auto url = AnchorAddress(anchor.substr(kAnchorOpening.size()));
  if (!url || !IsWebAddress(*url)) return;
  const std::string_view title = AnchorTitle(anchor);
  state.tree.Add(kRootKey, *url, title);
  SetStatus(state, kStatusReadingItem, title);
}

}  // namespace

void HarvestLinks(State& state, std::string_view text) {
  std::size_t pos = 0;
  // Once no closing tag is left, none will be found for any later opening
  // either; remembering that keeps a page of unclosed anchors linear.
  bool closingTagsLeft = true;
  while (true) {
    const std::size_t open = FindNoCase(text, kAnchorOpening, pos);
    if (open == npos) break;
    const std::size_t close =
        closingTagsLeft ? FindNoCase(text, kAnchorClosing, open + kAnchorOpening.size()) : npos;
    if (close == npos) {
      closingTagsLeft = false;
      pos = open + 1;
    } else {
      const std::size_t end = close + kAnchorClosing.size();
      HarvestAnchor(state, text.substr(open, end - open));
      pos = end;
    }
    Yield(state);
  }
}

void ReadAnyHtmlFile(State& state, const std::string& path) {
  ResetTree(state);
  const auto text = ReadTextFile(path);
  if (!text) {
    std::string message(kMsgCanNotOpen);
    message += path;
    ShowError(state, message);
    SetBusy(state, false);
    return;
  }
  HarvestLinks(state, *text);
  FinishReading(state);
}

}  // namespace marlgate
