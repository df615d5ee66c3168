#include "cli/top_choice.h"

#include <string_view>
#include <vector>

#include "cli/cli_texts.h"
#include "cli/name_list.h"
#include "core/top_level.h"

namespace marlgate::cli {

bool ChooseTop(State& state, const std::string& path) {
  const std::vector<std::string> names = SplitFolderPath(path);
  const FolderLookup found = FindFolderByPath(state, names);
  if (found.folder) return ChooseTopLevel(state, found.folder);
  const std::vector<std::string_view> there(found.there.begin(), found.there.end());
  std::string what;
  if (found.namesFound > 0) {
    // Where it was looked for, when not at the real top.
    const std::vector<std::string> parents(names.begin(), names.begin() + found.namesFound);
    what.append(kMsgUnknownTopFolderIn).append("\"").append(JoinFolderPath(parents)).append("\" ");
  }
  what += kMsgUnknownTopFolder;
  const std::string message = UnknownNameMessage(what, names[found.namesFound], there);
  ShowError(state, message);
  return false;
}

}  // namespace marlgate::cli
