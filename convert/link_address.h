// The address a link of a generated page carries, as the comment loader
// reads it.
#pragma once

#include <string_view>

namespace marlgate {

// The address a link's comment belongs to: its first HREF value, whatever
// the scheme; an anchor without one keeps to its first web address.
std::string_view AddressIn(std::string_view anchor);

}  // namespace marlgate
