// Writes "index.html" and one page per top-level folder into a folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"

namespace marlgate {

void ConvertToDirectory(State&, const std::string& folder);

// The page file names of the top-level folders with these texts, in order;
// every folder gets one, the same on every run. The name is the text with
// "/", "\\" and NUL written as "_", a "_" put in front of a text that is
// empty or starts with "." (so that no page is hidden or named "." or ".."),
// cut behind a whole character where it would leave no room for ".html" and
// a temporary name, and followed by ".html". Names are compared byte for
// byte; "index.html" is taken by the top-level links; a name already given
// is numbered "Text (1).html", "Text (2).html", ..., every folder that can
// keep its own name keeping it.
std::vector<std::string> DirectoryPageNames(const std::vector<std::string_view>& folderTexts);

}  // namespace marlgate
