#include "cli/top_choice.h"

#include <string_view>
#include <vector>

#include "cli/cli_texts.h"
#include "cli/name_list.h"
#include "core/top_level.h"

namespace marlgate::cli {

Outcome ChooseTop(State& state, const std::string& path) {
  const std::vector<std::string> names = SplitFolderPath(path);
  const FolderLookup found = FindFolderByPath(state, names);
  // A folder found is one of the tree read, so it can be the top level.
  if (found.folder && ChooseTopLevel(state, found.folder)) return Outcome::Done();
  if (found.namesFound >= names.size()) return Outcome::Refused(std::string(kMsgUnknownTopFolder));
  const std::vector<std::string_view> there(found.there.begin(), found.there.end());
  std::string what;
  if (found.namesFound > 0) {
    // Where it was looked for, when not at the real top.
    const std::vector<std::string> parents(names.begin(), names.begin() + found.namesFound);
    what.append(kMsgUnknownTopFolderIn).append("\"").append(JoinFolderPath(parents)).append("\" ");
  }
  what += kMsgUnknownTopFolder;
  return Outcome::Refused(UnknownNameMessage(what, names[found.namesFound], there));
}

}  // namespace marlgate::cli
