#include "gui/sounds.h"

#ifdef MARLGATE_HAVE_CANBERRA
#include <canberra.h>

#include <memory>
#endif

namespace marlgate {

#ifdef MARLGATE_HAVE_CANBERRA
namespace {

struct ContextDeleter {
  void operator()(ca_context* context) const { ca_context_destroy(context); }
};
using Context = std::unique_ptr<ca_context, ContextDeleter>;

// One context for the whole run; none when the library cannot make one.
ca_context* SoundContext() {
  static const Context context = [] {
    ca_context* made = nullptr;
    if (ca_context_create(&made) != CA_SUCCESS) return Context();
    return Context(made);
  }();
  return context.get();
}

}  // namespace

void PlayInformationEvent() {
  if (ca_context* context = SoundContext())
    ca_context_play(context, 0, CA_PROP_EVENT_ID, "dialog-information", nullptr);
}
#else
void PlayInformationEvent() {}
#endif

}  // namespace marlgate
