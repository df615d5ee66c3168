// The walk that turns the tree into the output buffer, and the clipboard target.
#pragma once

#include "convert/expand.h"
#include "core/state.h"

namespace marlgate {

void ConvertTree(State&);
void ConvertFolder(State&, NodeId folder);
// The same with the current definition compiled by the caller, for callers
// that convert many folders.
void ConvertFolder(State&, const CompiledDefinition&, NodeId folder);
void ConvertToClipboard(State&);

// False, after showing "Please select [Picking from...]", when no source has
// been read yet (the tree has no root). Every target asks this first.
bool RequireTree(State&);

}  // namespace marlgate
