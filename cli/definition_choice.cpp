/*
 * Fills the state's convert definitions and picks one of them by name. LoadDefinitions has to run
 * first, since SelectDefinition searches only what state.definitions holds at that moment.
 */
#include "cli/definition_choice.h"

#include "cli/cli_texts.h"
#include "cli/name_list.h"
#include "convert/definitions.h"
#include "core/constants.h"
#include "settings/settings_file.h"

namespace marlgate::cli {

Outcome LoadDefinitions(State& state, const std::optional<std::string>& settingsFile) {
  SeedDefinitions(state);
  const std::string path = settingsFile ? *settingsFile : SettingsReadPath(state);
  const bool read = LoadSettingsFile(state, path);
  AddBuiltInDefinitions(state);
  if (read || !settingsFile) return Outcome::Done();
  return CanNotOpen(path);
}

Outcome SelectDefinition(State& state, const std::string& name) {
  std::vector<std::string_view> names;
  for (std::size_t i = 0; i < state.definitions.size(); ++i) {
    // The first match wins when names repeat. Names passed over are gathered on the way, so the
    // list is complete when the loop runs out.
    if (state.definitions[i].name == name) {
      state.selectedDefinition = i;
      return Outcome::Done();
    }
    names.emplace_back(state.definitions[i].name);
  }
  return Outcome::Refused(UnknownNameMessage(kMsgUnknownDefinition, name, names));
}

}  // namespace marlgate::cli
