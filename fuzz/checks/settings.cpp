// The input as a settings file: load, then save, load, save.
#include "fuzz/properties.h"

#include <string>

#include "fuzz/checks/check_support.h"
#include "marlgate.h"

namespace marlgate::fuzz {
namespace {

// Screen and window sizes in twips for LoadSettings.
constexpr double kScreenWidth = 15360, kScreenHeight = 11520;
constexpr double kWindowWidth = 9600, kWindowHeight = 7200;

// Loads into a State of its own, so the text it returns can come only from the folder's file and
// the seeded definitions, not from the State that did the saving. The four sizes must be the ones
// CheckSettings passes.
std::string LoadedSettingsText(const std::string& folder) {
  State state;
  state.programFolder = folder;
  SeedDefinitions(state);
  LoadSettings(state, kScreenWidth, kScreenHeight, kWindowWidth, kWindowHeight);
  return SettingsText(state);
}

}  // namespace

std::string CheckSettings(std::string_view input) {
  const std::string folder = FreshFolder("settings");
  if (!test::TryWriteBytes(JoinPath(folder, kSettingsFileName), input))
    return "cannot write the settings";
  State state;
  state.programFolder = folder;
  SeedDefinitions(state);
  LoadSettings(state, kScreenWidth, kScreenHeight, kWindowWidth, kWindowHeight);
  // The input may be any bytes, so it is not compared itself. The text after the first load is the
  // reference for both the file on disk and the second load.
  const std::string saved = SettingsText(state);
  if (!WriteSettingsFile(state)) return "the settings file could not be written";
  const auto onDisk = test::TryReadBytes(SettingsFilePath(state));
  // A file that cannot be read is reported as a difference from the empty text.
  if (!onDisk || *onDisk != saved) return Differs("the file on disk", onDisk.value_or(""), saved);
  const std::string again = LoadedSettingsText(folder);
  if (again != saved) return Differs("save, load, save", again, saved);
  return {};
}

}  // namespace marlgate::fuzz
