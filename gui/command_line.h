// What the window program answers before it makes a window: --help,
// --version, and a start without a display (a message box nobody can see
// would wait for ever).
#pragma once

#include <cstdio>
#include <optional>

namespace marlgate {

// The exit status when the program is done without a window, or nothing
// when the window is to start. `environment` reads a variable (getenv).
std::optional<int> AnswerWithoutWindow(int argc, const char* const* argv,
                                       const char* (*environment)(const char*), std::FILE* out,
                                       std::FILE* err);

}  // namespace marlgate
