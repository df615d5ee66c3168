// Plays the information sound twice, as Pick Up and About would, and waits
// a moment for the sound library to have its say on standard error.
#include <chrono>
#include <thread>

#include "gui/sounds.h"

int main() {
  marlgate::PlayInformationEvent();
  marlgate::PlayInformationEvent();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return 0;
}
