// The folder of this program's executable, where the settings file lives
// beside the window's.
#pragma once

#include <string>

namespace marlgate::cli {

// Empty when the system does not tell.
std::string ProgramFolder();

}  // namespace marlgate::cli
