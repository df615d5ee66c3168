// The file names of the directory target's folder pages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marlgate {

// The page file names of the top-level folders with these texts, in order;
// every folder gets one, the same on every run, so the notes on a page stay
// with its folder. A name is the text followed by ".html", cut behind a whole
// character where it would leave no room for ".html" and a temporary name.
// Names compare ignoring ASCII letter case (on FAT, exFAT and SMB disks
// "Misc.html" and "misc.html" are one file), "index.html" being taken by the
// top-level links: a name already given is numbered "Text (1).html",
// "Text (2).html", ..., every folder that can keep its own name keeping it.
// A text holding "/", "\\" or NUL gets "_" in their place, but only after
// every other folder has its name, so such a made-up name never displaces
// the page of a folder named so. With another `extension` (its dot
// included), the same with that ending in place of ".html" ("index" + it
// being taken).
std::vector<std::string> DirectoryPageNames(const std::vector<std::string_view>& folderTexts,
                                            std::string_view extension = ".html");

// The ending of the directory target's page names under a definition: its
// Extension with a dot in front; ".html" when it has none, or one that
// cannot end a file name.
std::string PageExtension(std::string_view definitionExtension);

}  // namespace marlgate
