// Readable dumps of what a read left in the state, to compare with the
// expected text of a fixture or with another read.
#pragma once

#include <string>

#include "core/state.h"

namespace marlgate::test {

// The tree as indented lines "Text <Key>", children two blanks deeper;
// walked without recursion, so trees of any depth are fine.
std::string DumpTree(const State& state);
// The selector as "[x] text" / "[ ] text" lines.
std::string DumpSelector(const State& state);

}  // namespace marlgate::test
