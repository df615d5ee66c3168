// The "$"-variable template language.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/state.h"

namespace marlgate {

std::string ExpandTemplate(const State&, std::string_view tmpl, std::optional<NodeId> node);
// Appends the expansion to `out` (one buffer, no temporary per expansion).
void AppendExpansion(const State&, std::string& out, std::string_view tmpl,
                     std::optional<NodeId> node);

}  // namespace marlgate
