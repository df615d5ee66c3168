// Builds bookmark trees for the conversion tests from a small outline text.
//
// One node per line, two blanks of indent per level below the root:
//   + Name            a folder
//   - URL Title...    a link (the URL has no blank; the title is the rest)
// Blank lines are ignored.
#pragma once

#include <string>
#include <string_view>

#include "core/state.h"

namespace marlgate::test {

// Replaces the tree with the outline's and fills the selector (all ticked), as
// a read does.
void BuildTree(State& state, std::string_view outline);

// A definition from lines "Field=template" (Before, After, Begin, Finish,
// Item); a field not listed stays empty.
ConvertDefinition ParseTemplates(std::string_view text);

// Seeds the list, appends `templates` as a user definition and selects it.
void UseDefinition(State& state, const ConvertDefinition& templates);

// Ticks the selector entries after a pattern of 'x' (ticked) and '-' per entry.
void SetTicks(State& state, std::string_view pattern);

}  // namespace marlgate::test
