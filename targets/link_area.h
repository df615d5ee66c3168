// Regenerates the marked link area of an HTML page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/state.h"

namespace marlgate {

void WriteLinkArea(State&, const std::string& path, bool convertFirst);

// What became of the page of one WriteLinkArea.
enum class PageWrite {
  Written,  // the page holds the new link area
  Refused,  // a message said why; the page is untouched
  Failed,   // "Can not write " was shown; the page is untouched
};
class LeftoverSweep;
// WriteLinkArea, telling the caller what became of the page. With `sweep`,
// leftover temporary files of the page are left to it instead of being
// removed at once.
PageWrite WriteLinkAreaReporting(State&, const std::string& path, bool convertFirst,
                                 LeftoverSweep* sweep = nullptr);

// The new page text for an existing page, or nothing when the page has no
// START marker with an END marker behind it. The text ends with a line end.
std::optional<std::string> ReplaceLinkArea(std::string_view page, std::string_view linkArea);
// The text of a page that does not exist yet, ending with a line end.
std::string NewDocument(std::string_view linkArea);

}  // namespace marlgate
