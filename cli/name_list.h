// The message for a name that matches nothing, listing the names there are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marlgate::cli {

// `what` followed by the quoted name, then the names that exist, quoted and
// separated by commas.
std::string UnknownNameMessage(std::string_view what, std::string_view name,
                               const std::vector<std::string_view>& names);

}  // namespace marlgate::cli
