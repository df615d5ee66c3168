/*
 * Turns the --only and --skip names into ticks on the selector's entries. ChooseFolders works in
 * two passes: the first checks the names and refuses at the first unknown one, the second sets the
 * ticks, so no refusal can leave them half changed.
 */
#include "cli/folder_choice.h"

#include <algorithm>

#include "cli/cli_texts.h"
#include "cli/name_list.h"
#include "io/text.h"

namespace marlgate::cli {
namespace {

bool Named(const std::vector<std::string>& names, const std::string& text) {
  return std::find(names.begin(), names.end(), text) != names.end();
}

// A folder is named as the browser shows it ("Q&A") or as its file holds
// it ("Q&amp;A").
bool NamesFolder(const std::vector<std::string>& names, const std::string& text) {
  return Named(names, text) || Named(names, DecodeCharacterReferences(text));
}

}  // namespace

Outcome ChooseFolders(State& state, const std::vector<std::string>& only,
                      const std::vector<std::string>& skip) {
  std::vector<std::string> known;
  for (const SelectorEntry& entry : state.selector)
    known.push_back(DecodeCharacterReferences(entry.text));
  for (const std::vector<std::string>* names : {&only, &skip})
    for (const std::string& name : *names) {
      if (Named(known, name)) continue;
      // The name may be in the raw form: "Q&amp;A" is not in known, which holds "Q&A", but it
      // equals the entry's own text.
      if (std::any_of(state.selector.begin(), state.selector.end(),
                      [&name](const SelectorEntry& entry) { return entry.text == name; }))
        continue;
      // Two folders of one name are one name to choose by.
      std::vector<std::string_view> listed;
      for (const std::string& text : known)
        if (std::find(listed.begin(), listed.end(), text) == listed.end()) listed.push_back(text);
      return Outcome::Refused(UnknownNameMessage(kMsgUnknownFolder, name, listed));
    }
  for (SelectorEntry& entry : state.selector) {
    // Without only names the ticks stay as they were found. Skip is applied second and so wins: a
    // folder named in both ends up unticked. Entries that share a name change together.
    if (!only.empty()) entry.ticked = NamesFolder(only, entry.text);
    if (NamesFolder(skip, entry.text)) entry.ticked = false;
  }
  return Outcome::Done();
}

}  // namespace marlgate::cli
