#include "cli/folder_making.h"

#include <filesystem>
#include <system_error>

namespace marlgate::cli {

void MakeFolderInExistingParent(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code ignored;
  // create_directory, unlike create_directories, makes no missing parent.
  std::filesystem::create_directory(folder, ignored);
}

}  // namespace marlgate::cli
