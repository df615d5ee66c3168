// Dates of the tree as templates write them.
#pragma once

#include <cstdint>
#include <string>

namespace marlgate {

// "YYYY-MM-DD" in local time for seconds since 1970; nothing for 0 (unknown).
void AppendLocalDate(std::string& out, std::int64_t seconds);

}  // namespace marlgate
