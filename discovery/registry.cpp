/*
 * Picks the hive file under the Wine prefix that answers the root key and leaves the lookup to
 * FindHiveString; with no prefix, every lookup gives the empty text.
 */
#include "discovery/registry.h"

#include "discovery/hive_search.h"
#include "io/files.h"

namespace marlgate {
namespace {

constexpr std::string_view kMachineHiveFile = "system.reg";
constexpr std::string_view kUserHiveFile = "user.reg";

}  // namespace

std::string ReadRegistryString(RootKey root, std::string_view keyPath, std::string_view valueName) {
  const std::string prefix = WinePrefix();
  if (prefix.empty()) return {};
  const bool machine = root == RootKey::LocalMachine;
  return FindHiveString(JoinPath(prefix, machine ? kMachineHiveFile : kUserHiveFile), machine,
                        keyPath, valueName);
}

}  // namespace marlgate
