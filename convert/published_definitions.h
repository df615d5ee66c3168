// The built-in definitions for pages people publish: "HTML5" (valid HTML5
// with a small stylesheet, folders that fold) and "Markdown" (for static-site
// generators). Both follow the user's definitions in the list.
#pragma once

#include "core/state.h"

namespace marlgate {

ConvertDefinition Html5Definition();
ConvertDefinition MarkdownDefinition();

}  // namespace marlgate
