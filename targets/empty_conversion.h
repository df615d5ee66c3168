// A page or directory conversion that would write no link is refused, so
// that an empty source or a choice of nothing cannot empty a page of notes.
#pragma once

#include "core/outcome.h"
#include "core/state.h"

namespace marlgate {

// Refused when the tree holds no link at any depth ("The source holds no
// bookmarks: PATH. Nothing was written.") or when no link would be
// expanded by Item under the current ticks ("Target not Exist!!"); done
// otherwise. state.allowEmptyConversion lets both pass.
Outcome EmptyConversion(const State&);

}  // namespace marlgate
