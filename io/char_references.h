// The character references written for the bytes that would read as markup,
// one table for every writer of HTML text.
#pragma once

#include <string_view>

namespace marlgate {

// The reference written for a byte of a text, empty for one written as it is;
// the numeric one for "'", as browsers write it in their exports.
constexpr std::string_view ReferenceFor(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";
    default:
      return {};
  }
}

}  // namespace marlgate
