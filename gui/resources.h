// The pictures compiled into the window library.
#pragma once

namespace marlgate {

// Registers them once; the static library's resources are not linked in
// otherwise.
void EnsureResources();

}  // namespace marlgate
