#include "gui/resources.h"

#include <QtGlobal>

// Outside any namespace, as the resource initialiser must be.
static void InitMarlgateResources() { Q_INIT_RESOURCE(marlgate); }

namespace marlgate {

void EnsureResources() {
  static const bool registered = [] {
    InitMarlgateResources();
    return true;
  }();
  (void)registered;
}

}  // namespace marlgate
