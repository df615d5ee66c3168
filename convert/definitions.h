// Convert definitions: the built-in default and the user's, in list order.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/state.h"

namespace marlgate {

ConvertDefinition DefaultDefinition();
// Empties the list, appends "Marlgate Default" and selects it.
void SeedDefinitions(State&);
// Appends "HTML5" and "Markdown", which follow the user's definitions and are
// never written to the settings file; called once the settings file is read.
// A user's definition of the same name stays a definition of its own, ahead
// of them.
void AddBuiltInDefinitions(State&);
// Appends a definition with five empty templates; gives its index.
std::size_t AddDefinition(State&, std::string_view name);
// Copies the selected entry's templates into state.current.
void TakeCurrentDefinition(State&);

}  // namespace marlgate
