#include "convert/link_address.h"

#include <optional>
#include <string_view>

#include "io/text.h"

namespace marlgate {
namespace {

// An address starts with "http" and then one of these.
constexpr std::string_view kHttp = "http";
constexpr std::string_view kPlainScheme = "://";
constexpr std::string_view kSecureScheme = "s://";
constexpr char kQuote = '"';
constexpr std::string_view kHref = "href";
constexpr std::string_view kAnchorWithHref = "<a href=";
// Where an address without a closing double quote ends.
constexpr std::string_view kUnquotedUrlEnd = " \t\r\n'><";

// The first "http://" or "https://", whichever comes first, in one scan.
std::size_t FindUrlStart(std::string_view anchor) {
  for (std::size_t at = anchor.find(kHttp); at != npos; at = anchor.find(kHttp, at + 1)) {
    const std::string_view rest = anchor.substr(at + kHttp.size());
    if (rest.starts_with(kPlainScheme) || rest.starts_with(kSecureScheme)) return at;
  }
  return npos;
}

// An anchor without an HREF attribute: its first web address.
std::string_view WebAddressIn(std::string_view anchor) {
  const std::size_t start = FindUrlStart(anchor);
  if (start == npos) return {};
  std::size_t end = anchor.find(kQuote, start);
  if (end == npos) end = anchor.find_first_of(kUnquotedUrlEnd, start);
  return anchor.substr(start, end == npos ? npos : end - start);
}

// An attribute value from its first character: up to its closing quote, or,
// unquoted, up to a blank or ">". A quote that is never closed ends where an
// unquoted value would, or at a quote of the other kind or a "<".
std::string_view AttributeValue(std::string_view tag, std::size_t& at) {
  const char open = at < tag.size() ? tag[at] : '\0';
  if (open == kQuote || open == '\'') {
    const std::size_t close = tag.find(open, at + 1);
    if (close != npos) {
      const std::string_view value = tag.substr(at + 1, close - at - 1);
      at = close + 1;
      return value;
    }
    const std::size_t end = tag.find_first_of(kUnquotedUrlEnd, at + 1);
    const std::string_view value = tag.substr(at + 1, end == npos ? npos : end - at - 1);
    at = end == npos ? tag.size() : end;
    return value;
  }
  std::size_t end = at;
  while (end < tag.size() && !IsHtmlBlank(tag[end]) && tag[end] != '>') ++end;
  const std::string_view value = tag.substr(at, end - at);
  at = end;
  return value;
}

// The value of the first HREF attribute of a tag in the anchor part, as the
// page writes it. Titles cannot open a tag (their "<" is written as a
// character reference), so only the template's own tags are looked at.
std::optional<std::string_view> HrefIn(std::string_view anchor) {
  for (std::size_t open = anchor.find('<'); open != npos; open = anchor.find('<', open + 1)) {
    std::size_t at = open + 1;
    // What nearly every template writes, taken without walking the tag.
    if (StartsWithNoCase(anchor.substr(open), kAnchorWithHref)) {
      at = open + kAnchorWithHref.size();
      while (at < anchor.size() && IsHtmlBlank(anchor[at])) ++at;
      return AttributeValue(anchor, at);
    }
    if (at >= anchor.size() || !IsAsciiLetter(anchor[at])) continue;
    while (at < anchor.size() && !IsHtmlBlank(anchor[at]) && anchor[at] != '>') ++at;
    while (at < anchor.size() && anchor[at] != '>') {
      if (IsHtmlBlank(anchor[at]) || anchor[at] == '/') {
        ++at;
        continue;
      }
      const std::size_t name = at;
      while (at < anchor.size() && !IsHtmlBlank(anchor[at]) && anchor[at] != '=' &&
             anchor[at] != '>' && anchor[at] != '/')
        ++at;
      const bool isHref = EqualsNoCase(anchor.substr(name, at - name), kHref);
      while (at < anchor.size() && IsHtmlBlank(anchor[at])) ++at;
      if (at >= anchor.size() || anchor[at] != '=') {
        if (isHref) return std::string_view();
        continue;
      }
      ++at;
      while (at < anchor.size() && IsHtmlBlank(anchor[at])) ++at;
      const std::string_view value = AttributeValue(anchor, at);
      if (isHref) return value;
    }
    open = at < anchor.size() ? at : anchor.size() - 1;
  }
  return std::nullopt;
}

}  // namespace

std::string_view AddressIn(std::string_view anchor) {
  if (const auto href = HrefIn(anchor)) return *href;
  return WebAddressIn(anchor);
}

}  // namespace marlgate
