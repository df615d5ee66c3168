// --only and --skip: which top-level folders a conversion takes.
#pragma once

#include <string>
#include <vector>

#include "core/state.h"

namespace marlgate::cli {

// After a read, with every entry of the selector ticked: with `only`, just
// the entries of those names stay ticked; then those of the `skip` names are
// unticked. "\" names the top-level links. Refused, naming the entries the
// selector has, when a name matches no entry; nothing changed then.
Outcome ChooseFolders(State&, const std::vector<std::string>& only,
                      const std::vector<std::string>& skip);

}  // namespace marlgate::cli
