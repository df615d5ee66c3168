// Resident memory of this process, from /proc/self.
#pragma once

#include <cstddef>

namespace marlgate::bench {

// Peak and current resident set in bytes (0 when /proc cannot tell).
std::size_t PeakResidentBytes();
std::size_t ResidentBytes();
// Starts a new peak from the current size; false when the kernel refuses.
bool ResetPeakResident();

}  // namespace marlgate::bench
