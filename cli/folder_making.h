// --make-folder: the directory target's folder made when it is missing.
#pragma once

#include <string>

namespace marlgate::cli {

// Makes the folder when it does not exist and its parent does; a folder
// that cannot be made is left to the directory target to report.
void MakeFolderInExistingParent(const std::string& folder);

}  // namespace marlgate::cli
