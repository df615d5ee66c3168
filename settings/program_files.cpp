#include "settings/program_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/constants.h"
#include "io/files.h"
#include "io/text.h"

namespace marlgate {

namespace {

namespace fs = std::filesystem;

constexpr mode_t kUserFolderMode = 0700;

// A file in the folder whose name equals the settings file name in another
// letter case; the first in name order, so the choice does not depend on
// the order the file system lists them.
std::optional<std::string> SettingsFileInOtherCase(const std::string& folder) {
  std::error_code ec;
  std::optional<std::string> found;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!EqualsNoCase(name, kSettingsFileName)) continue;
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    if (!found || name < *found) found = name;
  }
  return found;
}

std::string SettingsFileBesideProgram(const std::string& programFolder) {
  const std::string exact = JoinPath(programFolder, kSettingsFileName);
  if (FileExists(exact) || programFolder.empty()) return exact;
  if (const std::optional<std::string> other = SettingsFileInOtherCase(programFolder))
    return JoinPath(programFolder, *other);
  return exact;
}

// ReplaceFile writes a temporary file beside the target, so the folder must
// take new files, and an existing file must itself be writable.
bool CanReplace(const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  if (!CanWrite(folder.empty() ? std::string(".") : folder.string())) return false;
  std::error_code ec;
  return !fs::exists(fs::symlink_status(path, ec)) || CanWrite(path);
}

fs::path InstalledDataFolder(const std::string& programFolder) {
  return (fs::path(programFolder) / kDataFolderFromProgram).lexically_normal();
}

// An installed program (its data folder beside its bin folder) keeps its
// settings in the user's folder even where it may write its own folder —
// root and /usr/bin, a prefix of the user's own — unless a settings file
// was put beside it on purpose.
bool UsesBesideProgram(const State& state, const std::string& beside) {
  if (state.userSettingsFolder.empty()) return true;
  if (!CanReplace(beside)) return false;
  std::error_code ec;
  return FileExists(beside) || !fs::is_directory(InstalledDataFolder(state.programFolder), ec);
}

std::string UserSettingsFile(const State& state) {
  return JoinPath(state.userSettingsFolder, kSettingsFileName);
}

}  // namespace

std::string UserSettingsFolder() { return ProgramUserFolder(UserFolder::Config); }

std::string SettingsFilePath(const State& state) {
  const std::string beside = SettingsFileBesideProgram(state.programFolder);
  return UsesBesideProgram(state, beside) ? beside : UserSettingsFile(state);
}

std::string SettingsReadPath(const State& state) {
  const std::string beside = SettingsFileBesideProgram(state.programFolder);
  if (UsesBesideProgram(state, beside)) return beside;
  const std::string own = UserSettingsFile(state);
  return FileExists(own) || !FileExists(beside) ? own : beside;
}

bool MakeSettingsFolder(const State& state, const std::string& path) {
  if (state.userSettingsFolder.empty() || path != UserSettingsFile(state)) return true;
  // Each missing level is made private, as the configuration folder should be.
  fs::path made;
  for (const fs::path& part : fs::path(state.userSettingsFolder)) {
    made /= part;
    if (::mkdir(made.c_str(), kUserFolderMode) != 0 && errno != EEXIST) return false;
  }
  std::error_code ec;
  return fs::is_directory(state.userSettingsFolder, ec);
}

std::string HelpPagePath(const std::string& programFolder) {
  const std::string beside = JoinPath(programFolder, kHelpFileName);
  if (FileExists(beside)) return beside;
  const std::string installed = InstalledDataFolder(programFolder) / kHelpFileName;
  return FileExists(installed) ? installed : beside;
}

}  // namespace marlgate
