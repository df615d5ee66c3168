/*
 * Gives tests that run marlgate-cli a private directory tree and an environment that points into
 * it. The constructor lays out the home, the temporary folder and an empty settings file; Run and
 * Start then both pass through Environment, which completes the arguments and variables before the
 * process is launched. The profile helpers only fill the home, so call them before starting the
 * process that should find the browsers.
 */
#include "cli/cli_test_support.h"

#include <algorithm>

namespace marlgate::test {

CliSandbox::CliSandbox() {
  std::filesystem::create_directory(Home());
  std::filesystem::create_directory(Temporary());
  WriteBytes(dir_.path() / "empty.ini", "");
}

// Changes args in place and returns the completed variables. try_emplace keeps a value that is
// there already, so a HOME passed in by the test wins over the sandbox's.
std::map<std::string, std::string> CliSandbox::Environment(
    std::vector<std::string>& args, std::map<std::string, std::string> env) const {
  if (std::find(args.begin(), args.end(), "--settings") == args.end()) {
    args.push_back("--settings");
    args.push_back(dir_.File("empty.ini"));
  }
  const std::string home = Home().string();
  env.try_emplace("HOME", home);
  env.try_emplace("WINEPREFIX", home + "/.wine");
  env.try_emplace("XDG_CONFIG_HOME", home + "/.config");
  env.try_emplace("XDG_DATA_HOME", home + "/.local/share");
  env.try_emplace("LC_ALL", "C.UTF-8");
  env.try_emplace("TMPDIR", Temporary().string());
  return env;
}

CliRun CliSandbox::Run(std::vector<std::string> args, std::map<std::string, std::string> env,
                       std::size_t addressSpaceLimit) const {
  env = Environment(args, std::move(env));
  return RunCli(args, env, addressSpaceLimit);
}

std::unique_ptr<CliProcess> CliSandbox::Start(std::vector<std::string> args,
                                              WatchLimits watchLimits) const {
  const std::map<std::string, std::string> env = Environment(args, {});
  return std::make_unique<CliProcess>(args, env, watchLimits);
}

void CliSandbox::AddFirefoxProfiles() const {
  namespace fs = std::filesystem;
  const fs::path firefox = Home() / ".mozilla/firefox";
  fs::create_directories(firefox / "y58383n7.default-esr");
  for (const char* file : {"profiles.ini", "installs.ini"})
    fs::copy_file(Fixture(std::string("browsers/firefox/layouts/esr-first-run/") + file),
                  firefox / file);
  fs::copy_file(Fixture("browsers/firefox/quit/places.sqlite"),
                firefox / "y58383n7.default-esr/places.sqlite");
}

void CliSandbox::AddChromiumProfiles(const std::string& folder) const {
  namespace fs = std::filesystem;
  // The recursive copy creates the last folder but not its missing parents; for .config/chromium,
  // .config is made here.
  fs::create_directories((Home() / folder).parent_path());
  fs::copy(Fixture("browsers/chromium/config/chromium"), Home() / folder,
           fs::copy_options::recursive);
}

std::string FirefoxExport() { return Fixture("navigator/firefox.html"); }
std::string WrittenSettings() { return Fixture("settings/written.INI"); }

}  // namespace marlgate::test
