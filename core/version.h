// The program's version as shown everywhere: major + minor / 100 with two
// decimals ("2.00"), worked out in whole hundredths so no rounding creeps
// in; a minor of 100 or more carries into the whole part.
#pragma once

#include <string>

#include "core/constants.h"

namespace marlgate {

inline std::string VersionNumber(int major = kVersionMajor, int minor = kVersionMinor) {
  const int hundredths = major * 100 + minor;
  const int fraction = hundredths % 100;
  return std::to_string(hundredths / 100) + (fraction < 10 ? ".0" : ".") + std::to_string(fraction);
}

}  // namespace marlgate
