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
// What became of one page of a directory run (as TryWriteLinkArea tells).
struct WrittenPage {
  std::string path;
  OutcomeKind result;
};
// ConvertToDirectory, telling what happened instead of showing it: the
// messages of every page that could not be written or was refused, in the
// order written; Unchanged when every page already held its new bytes.
// With `pages`, what became of each page taken up, in the order written
// (the index last); none when the run was refused.
Outcome TryConvertToDirectory(State&, const std::string& folder,
                              std::vector<WrittenPage>* pages = nullptr);

}  // namespace marlgate
