// One run of the program: the listing commands or the conversion.
#pragma once

#include "cli/options.h"

namespace marlgate::cli {

// The exit status. Whatever the core throws is printed and gives 1; every
// file is then as it was, since the core writes files whole or not at all.
int Run(const Options&);

}  // namespace marlgate::cli
