// The convert definitions a run can use: the built-in one and the settings
// file's, read and never written.
#pragma once

#include <optional>
#include <string>

#include "core/state.h"

namespace marlgate::cli {

// Seeds the built-in definition, then reads the settings file: the named one,
// else the program folder's. Fails when a named file cannot be read; a
// missing file in the program folder leaves the built-in.
Outcome LoadDefinitions(State&, const std::optional<std::string>& settingsFile);

// Selects the definition of that exact name; refused, listing the names
// there are, when none has it.
Outcome SelectDefinition(State&, const std::string& name);

}  // namespace marlgate::cli
