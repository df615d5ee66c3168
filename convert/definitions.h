// Convert definitions: the built-in default and the user's, in list order.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/state.h"

namespace marlgate {

ConvertDefinition DefaultDefinition();
// Empties the list, appends "Marlgate Default" and selects it.
void SeedDefinitions(State&);
// Appends a definition with five empty templates; gives its index.
std::size_t AddDefinition(State&, std::string_view name);
// Copies the selected entry's templates into state.current.
void TakeCurrentDefinition(State&);

}  // namespace marlgate
