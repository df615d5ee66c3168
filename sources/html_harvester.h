// Collects the web links of any HTML file under the root of the tree.
#pragma once

#include <string>
#include <string_view>

#include "core/state.h"

namespace marlgate {

// Shows "Can not open " + path and ends the busy state when the file cannot
// be opened; FinishReading does not run then.
void ReadAnyHtmlFile(State&, const std::string& path);
// ReadAnyHtmlFile, telling what happened instead of showing it.
Outcome TryReadAnyHtmlFile(State&, const std::string& path);

// The scan over an in-memory text (the file's whole text), links added under
// the root; no ResetTree or FinishReading.
void HarvestLinks(State&, std::string_view text);

}  // namespace marlgate
