// Regenerates the marked link area of an HTML page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/state.h"

namespace marlgate {

void WriteLinkArea(State&, const std::string& path, bool convertFirst);

// The new page text for an existing page, or nothing when the page has no
// START marker with an END marker behind it.
std::optional<std::string> ReplaceLinkArea(std::string_view page, std::string_view linkArea);
// The text of a page that does not exist yet.
std::string NewDocument(std::string_view linkArea);

}  // namespace marlgate
