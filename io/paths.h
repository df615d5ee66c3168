// Paths: joining them, and the user's base folders (XDG) where the program
// keeps its files.
#pragma once

#include <string>
#include <string_view>

namespace marlgate {

// Joins a folder and a name with "/".
std::string JoinPath(std::string_view folder, std::string_view name);

// Whether the real path `path` lies inside the folder whose real path is
// `inside` (or is that folder, with `orItself`).
bool LiesInside(std::string_view path, std::string_view inside, bool orItself = false);

// The value of the environment variable `variable` when it is an absolute
// path; nothing when it is unset, empty or relative.
const char* AbsolutePathIn(const char* variable);

// The user's base folders: settings, the cache (backups of pages in
// read-only folders), data (the note store).
enum class UserFolder { Config, Cache, Data };

// $XDG_CONFIG_HOME, $XDG_CACHE_HOME or $XDG_DATA_HOME when it is an absolute
// path, else ~/.config, ~/.cache or ~/.local/share in $HOME; empty when
// neither is an absolute path.
std::string UserBaseFolder(UserFolder);
// The same below the given home folder rather than $HOME (joined as given).
std::string UserBaseFolder(UserFolder, std::string_view home);

// The name of the program's own folder in each base folder.
inline constexpr std::string_view kProgramFolderName = "marlgate";
// The program's own folder in the user's base folder: "BASE/marlgate";
// empty when there is no base folder.
std::string ProgramUserFolder(UserFolder);

}  // namespace marlgate
