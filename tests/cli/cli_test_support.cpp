#include "cli/cli_test_support.h"

#include <algorithm>

namespace marlgate::test {

CliSandbox::CliSandbox() {
  std::filesystem::create_directory(dir_.path() / "home");
  WriteBytes(dir_.path() / "empty.ini", "");
}

CliRun CliSandbox::Run(std::vector<std::string> args,
                       std::map<std::string, std::string> env) const {
  if (std::find(args.begin(), args.end(), "--settings") == args.end()) {
    args.push_back("--settings");
    args.push_back(dir_.File("empty.ini"));
  }
  const std::string home = (dir_.path() / "home").string();
  env.try_emplace("HOME", home);
  env.try_emplace("WINEPREFIX", home + "/.wine");
  env.try_emplace("LC_ALL", "C.UTF-8");
  return RunCli(args, env);
}

std::string FirefoxExport() { return Fixture("navigator/firefox.html"); }
std::string WrittenSettings() { return Fixture("settings/written.INI"); }

}  // namespace marlgate::test
