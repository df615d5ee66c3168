/*
 * Plays the desktop's information sound through libcanberra, or does nothing in a build without
 * it. The first call looks for an output and makes the context; later calls reuse what it found.
 */
#include "gui/sounds.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string_view>

#ifdef MARLGATE_HAVE_CANBERRA
#include <canberra.h>
#endif

namespace marlgate {

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// A playback device of a card: "pcmC0D0p" and the like.
bool HasPlaybackDevice(const std::string& folder) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  // No such folder counts as no playback device.
  if (!dir) return false;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    // The last letter tells the direction: pcmC0D0p plays, while pcmC0D0c captures and is passed
    // over.
    if (name.starts_with("pcmC") && name.ends_with('p')) return true;
  }
  return false;
}

}  // namespace

bool SoundOutputExists(const std::string& runtimeFolder, const char* pulseServer,
                       const std::string& deviceFolder) {
  // A PULSE_SERVER that is set but empty counts as unset.
  if (pulseServer && *pulseServer) return true;
  if (!runtimeFolder.empty() &&
      (Exists(runtimeFolder + "/pulse/native") || Exists(runtimeFolder + "/pipewire-0")))
    return true;
  return HasPlaybackDevice(deviceFolder);
}

#ifdef MARLGATE_HAVE_CANBERRA
namespace {

struct ContextDeleter {
  void operator()(ca_context* context) const { ca_context_destroy(context); }
};
using Context = std::unique_ptr<ca_context, ContextDeleter>;

// One context for the whole run; none when the library cannot make one or
// there is nothing to play on.
ca_context* SoundContext() {
  // An empty result is kept too, so a sound server started after the first call goes unnoticed
  // until the next run.
  static const Context context = [] {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // getenv gives null for an unset variable, which a std::string can't be made from; the empty
    // text skips the socket checks.
    if (!SoundOutputExists(runtime ? runtime : "", std::getenv("PULSE_SERVER"))) return Context();
    ca_context* made = nullptr;
    if (ca_context_create(&made) != CA_SUCCESS) return Context();
    return Context(made);
  }();
  return context.get();
}

}  // namespace

void PlayInformationEvent() {
  // The null ends the list of property names and values.
  if (ca_context* context = SoundContext())
    ca_context_play(context, 0, CA_PROP_EVENT_ID, "dialog-information", nullptr);
}
#else
void PlayInformationEvent() {}
#endif

}  // namespace marlgate
