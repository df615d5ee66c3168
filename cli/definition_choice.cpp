#include "cli/definition_choice.h"

#include "cli/cli_texts.h"
#include "cli/name_list.h"
#include "convert/definitions.h"
#include "core/constants.h"
#include "settings/settings_file.h"

namespace marlgate::cli {

bool LoadDefinitions(State& state, const std::optional<std::string>& settingsFile) {
  SeedDefinitions(state);
  const std::string path = settingsFile ? *settingsFile : SettingsReadPath(state);
  const bool read = LoadSettingsFile(state, path);
  AddBuiltInDefinitions(state);
  if (read || !settingsFile) return true;
  ShowCanNotOpen(state, path);
  return false;
}

bool SelectDefinition(State& state, const std::string& name) {
  std::vector<std::string_view> names;
  for (std::size_t i = 0; i < state.definitions.size(); ++i) {
    if (state.definitions[i].name == name) {
      state.selectedDefinition = i;
      return true;
    }
    names.emplace_back(state.definitions[i].name);
  }
  ShowError(state, UnknownNameMessage(kMsgUnknownDefinition, name, names));
  return false;
}

}  // namespace marlgate::cli
