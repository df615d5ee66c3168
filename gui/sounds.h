// The information sound through the desktop's sound theme.
#pragma once

#include <string>

namespace marlgate {

// Plays the "dialog-information" event; silent when no sound system runs,
// there is nothing to play on, or the program was built without libcanberra.
void PlayInformationEvent();

// Whether anything can play a sound: a sound server of the session (named
// by PULSE_SERVER, or its socket in the runtime folder) or a sound card's
// playback device in `deviceFolder`. Without one the sound library would
// print its vain search for a card on standard error at every sound.
bool SoundOutputExists(const std::string& runtimeFolder, const char* pulseServer,
                       const std::string& deviceFolder = "/dev/snd");

}  // namespace marlgate
