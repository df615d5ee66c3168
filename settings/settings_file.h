// The settings file "Marlgate.INI" in the program folder.
#pragma once

#include <string>

#include "core/state.h"

namespace marlgate {

std::string SettingsFilePath(const State&);

// Sizes in twips, for centring the window when there is no settings file.
void LoadSettings(State&, double screenWidth, double screenHeight, double windowWidth,
                  double windowHeight);
// Writes the file; a failure is shown as "Can not write " + path.
void SaveSettings(State&);
// The text SaveSettings writes.
std::string SettingsText(const State&);
// Writes the file; false when it could not be written (nothing shown).
[[nodiscard]] bool WriteSettingsFile(const State&);

}  // namespace marlgate
