#include "sources/chromium_diagnosis.h"

#include "core/constants.h"

namespace marlgate {

namespace {

// True when the text ends inside a string, an object or an array: the end
// of the file is missing, whatever the parser made of what it saw.
bool EndsUnfinished(std::string_view text) {
  std::size_t open = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++open;
    } else if ((c == '}' || c == ']') && open > 0) {
      --open;
    }
  }
  return inString || open > 0;
}

// What went wrong, in the words of the error box.
std::string_view Describe(simdjson::error_code error, std::string_view text) {
  switch (error) {
    case simdjson::EMPTY:
      return kMsgBookmarksEmpty;
    case simdjson::UTF8_ERROR:
      return kMsgBookmarksNotUtf8;
    case simdjson::DEPTH_ERROR:
      return kMsgBookmarksTooDeep;
    case simdjson::CAPACITY:
    case simdjson::MEMALLOC:
      return kMsgBookmarksTooLarge;
    default:
      return EndsUnfinished(text) ? kMsgBookmarksCutOff : kMsgBookmarksNotJson;
  }
}

}  // namespace

// The reading went wrong: what the whole file shows, checked completely.
std::string_view DiagnoseBookmarks(simdjson::error_code error, std::string_view bytes) {
  simdjson::dom::parser parser;
  simdjson::dom::element document;
  if (const auto invalid = parser.parse(bytes.data(), bytes.size(), false).get(document))
    return Describe(invalid, bytes);
  if (error == simdjson::NO_SUCH_FIELD || error == simdjson::INCORRECT_TYPE)
    return kMsgBookmarksNoRoots;
  return Describe(error, bytes);
}

}  // namespace marlgate
