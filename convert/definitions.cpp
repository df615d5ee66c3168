#include "convert/definitions.h"

#include <string>

#include "core/constants.h"

namespace marlgate {

ConvertDefinition DefaultDefinition() {
  return ConvertDefinition{std::string(kDefaultBefore), std::string(kDefaultAfter),
                           std::string(kDefaultBegin), std::string(kDefaultFinish),
                           std::string(kDefaultItem)};
}

void SeedDefinitions(State& state) {
  state.definitions.clear();
  state.definitions.push_back(Definition{std::string(kDefaultDefinitionName), DefaultDefinition()});
  state.selectedDefinition = 0;
}

std::size_t AddDefinition(State& state, std::string_view name) {
  const std::size_t index = state.definitions.size();
  state.definitions.push_back(Definition{std::string(name), ConvertDefinition{}});
  return index;
}

void TakeCurrentDefinition(State& state) {
  // Without a list (nothing seeded) the current templates stay as they are.
  if (state.definitions.empty()) return;
  const std::size_t index =
      state.selectedDefinition < state.definitions.size() ? state.selectedDefinition : 0;
  state.current = state.definitions[index].templates;
}

}  // namespace marlgate
