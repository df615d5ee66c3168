// Writes "index.html" and one page per top-level folder into a folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "targets/link_area.h"
#include "targets/page_names.h"

namespace marlgate {

void ConvertToDirectory(State&, const std::string& folder);

// What became of one page of a directory run.
struct WrittenPage {
  std::string path;
  PageWrite result;
};
// ConvertToDirectory, telling the caller what became of each page it took
// up, in the order written (the index last); none when the run was refused.
std::vector<WrittenPage> ConvertToDirectoryReporting(State&, const std::string& folder);

}  // namespace marlgate
