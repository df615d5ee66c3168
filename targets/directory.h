// Writes "index.html" and one page per top-level folder into a folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"

namespace marlgate {

void ConvertToDirectory(State&, const std::string& folder);

// The page file names of the top-level folders with these texts, in order:
// the text followed by ".html". Names that collide without regard to case
// (also with "index.html") are numbered "Text (1).html", "Text (2).html", ...
// in order, the first holder of a name keeping it. A text holding "\", "/"
// or NUL gets no page.
std::vector<std::optional<std::string>> DirectoryPageNames(
    const std::vector<std::string_view>& folderTexts);

}  // namespace marlgate
