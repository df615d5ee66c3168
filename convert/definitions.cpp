/*
 * Keeps the list of convert definitions in the state and copies the selected one's templates to
 * `state.current`, which a conversion compiles. Seeding comes before the other built-ins are
 * added, since that step spares whichever entry stands first.
 */
#include "convert/definitions.h"

#include <string>
#include <vector>

#include "convert/published_definitions.h"
#include "core/constants.h"

namespace marlgate {

ConvertDefinition DefaultDefinition() {
  return ConvertDefinition{std::string(kDefaultBefore), std::string(kDefaultAfter),
                           std::string(kDefaultBegin), std::string(kDefaultFinish),
                           std::string(kDefaultItem)};
}

void SeedDefinitions(State& state) {
  state.definitions.clear();
  state.definitions.push_back(
      Definition{std::string(kDefaultDefinitionName), DefaultDefinition(), true});
  state.selectedDefinition = 0;
}

void AddBuiltInDefinitions(State& state) {
  // Read again, the settings put them behind the user's once more.
  std::erase_if(state.definitions, [first = state.definitions.data()](const Definition& d) {
    // The seeded default is marked built-in too, so only its address at the front tells it from
    // the entries to drop.
    return d.builtIn && &d != first;
  });
  state.definitions.push_back(
      Definition{std::string(kHtml5DefinitionName), Html5Definition(), true});
  state.definitions.push_back(
      Definition{std::string(kMarkdownDefinitionName), MarkdownDefinition(), true});
}

std::size_t AddDefinition(State& state, std::string_view name) {
  // Taken before the append, the old size is the new entry's index: 3 for a list of three.
  const std::size_t index = state.definitions.size();
  state.definitions.push_back(Definition{std::string(name), ConvertDefinition{}});
  return index;
}

void TakeCurrentDefinition(State& state) {
  // Without a list (nothing seeded) the current templates stay as they are.
  if (state.definitions.empty()) return;
  // A selection past the end falls back to the first entry, and `selectedDefinition` itself keeps
  // its value.
  const std::size_t index =
      state.selectedDefinition < state.definitions.size() ? state.selectedDefinition : 0;
  state.current = state.definitions[index].templates;
}

}  // namespace marlgate
