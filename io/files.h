// The file helpers by subject: reading, the crash-safe replace, paths and
// the user's folders.
#pragma once

#include "io/file_reading.h"
#include "io/file_replace.h"
#include "io/paths.h"
