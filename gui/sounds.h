// The information sound through the desktop's sound theme.
#pragma once

namespace marlgate {

// Plays the "dialog-information" event; silent when no sound system runs
// or the program was built without libcanberra.
void PlayInformationEvent();

}  // namespace marlgate
