// The settings file "Marlgate.INI" (its place: settings/program_files.h):
// window position, the folder of the directory target and the user's
// convert definitions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/state.h"
#include "settings/program_files.h"

namespace marlgate {

// Lines of the written file that carry no setting.
inline constexpr std::string_view kSettingsVersionPrefix = ";Marlgate Version ";
inline constexpr std::string_view kSettingsComment =
    ";Written by Marlgate when it closes. Add your own convert definitions between the area "
    "markers below.";
inline constexpr std::string_view kSettingsSystemHeader = "[SYSTEM]";
inline constexpr std::string_view kSettingsDefinitionAreaStart = ";Convert Definition Area [START]";
inline constexpr std::string_view kSettingsDefinitionAreaEnd = ";Convert Definition Area [END]";

// Sizes in twips, for centring the window when there is no settings file.
// The built-in definitions for published pages follow the file's.
void LoadSettings(State&, double screenWidth, double screenHeight, double windowWidth,
                  double windowHeight);
// Reads the settings of the given file, leaving the window's position alone
// when there is none; false when it cannot be read (nothing shown).
bool LoadSettingsFile(State&, const std::string& path);
// Writes the file; a failure is shown as "Can not write " + path.
void SaveSettings(State&);
// SaveSettings, telling what happened instead of showing it.
Outcome TrySaveSettings(State&);
// The text SaveSettings writes.
std::string SettingsText(const State&);
// Writes the file; false when it could not be written (nothing shown).
[[nodiscard]] bool WriteSettingsFile(const State&);

// A window position as the file holds it: plain decimal, no exponent, a
// fraction only when there is one.
std::string FormatPosition(double twips);
// The decimal number at the start of a value after blanks (sign, digits, an
// optional fraction; whatever follows is ignored); 0 when the value starts
// with no number, nothing when the number is too large to hold.
std::optional<double> LeadingNumber(std::string_view value);

}  // namespace marlgate
