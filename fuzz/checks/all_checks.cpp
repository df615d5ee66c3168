// The checks by the name of their target.
#include "fuzz/properties.h"

namespace marlgate::fuzz {

const std::vector<NamedCheck>& AllChecks() {
  // Built once, on the first call, and shared by every later one; callers may keep the reference,
  // since the vector is const and lives until the process exits.
  static const std::vector<NamedCheck> checks{
      {"navigator", CheckNavigatorRead}, {"shortcut", CheckShortcut}, {"harvester", CheckHarvest},
      {"expand", CheckExpand},           {"comments", CheckComments}, {"link_area", CheckLinkArea},
      {"settings", CheckSettings},       {"registry", CheckRegistry}, {"firefox", CheckFirefoxRead},
      {"chromium", CheckChromiumRead},
  };
  return checks;
}

}  // namespace marlgate::fuzz
