// Why a Chromium Bookmarks file could not be read, in the words of the
// error box.
#pragma once

#include <simdjson.h>

#include <string_view>

namespace marlgate {

// The reading of `bytes` went wrong with `error`: what the whole file shows,
// checked completely (not JSON, cut off, not UTF-8, too deep, no roots...).
std::string_view DiagnoseBookmarks(simdjson::error_code error, std::string_view bytes);

}  // namespace marlgate
