// --arguments FILE: options kept in a file, one a line, as a service unit
// names them (a unit's command line cannot be changed by its user).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlgate::cli {

inline constexpr std::string_view kArgumentsOption = "--arguments";

// The arguments (without the program name) with each "--arguments FILE"
// (or "--arguments=FILE") replaced by the options the file holds. A line
// of the file is one option: its name, and after a blank its value, taken
// whole (blanks in it kept, no quotes); "~/" at the start of a value is
// the home folder. Blank lines and lines starting with "#" are left out.
// Nothing, with `error` saying why, when a file cannot be read or names
// another arguments file.
std::optional<std::vector<std::string>> ExpandArgumentsFiles(int argc, const char* const* argv,
                                                             std::string& error);

// The options one arguments file holds, as above.
std::vector<std::string> ArgumentsOfFile(std::string_view text, std::string_view home);

}  // namespace marlgate::cli
