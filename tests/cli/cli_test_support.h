// What the process tests of marlgate-cli share: a home of their own and the
// built-in definition alone, whatever this machine and the program folder hold.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_process.h"
#include "support/test_support.h"

namespace marlgate::test {

class CliSandbox {
 public:
  CliSandbox();
  // Runs marlgate-cli with HOME and WINEPREFIX in the sandbox (no browsers,
  // no Wine prefix) unless `env` says otherwise, and with an empty settings
  // file unless the arguments name one.
  CliRun Run(std::vector<std::string> args, std::map<std::string, std::string> env = {},
             std::size_t addressSpaceLimit = 0) const;
  // The same, started in the background (with limits of watches as
  // CliProcess has them).
  std::unique_ptr<CliProcess> Start(std::vector<std::string> args,
                                    WatchLimits watchLimits = {}) const;
  // The home gets the profiles of a first Firefox run; the one the browser
  // opens, "default-esr", holds the bookmarks of the quit profile.
  void AddFirefoxProfiles() const;
  // The home gets the profiles "Your Chromium" (Default) and "Person 1"
  // (Profile 1) that Chromium made, in the folder a browser keeps them in.
  void AddChromiumProfiles(const std::string& folder = ".config/chromium") const;
  std::filesystem::path Home() const { return dir_.path() / "home"; }
  // The program's TMPDIR, where its private copies go.
  std::filesystem::path Temporary() const { return dir_.path() / "tmp"; }
  std::string File(std::string_view name) const { return dir_.File(name); }
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  std::map<std::string, std::string> Environment(std::vector<std::string>& args,
                                                 std::map<std::string, std::string> env) const;
  TempDir dir_;
};

// A page with an empty link area and text of its own around it.
inline constexpr std::string_view kMarkedPage =
    "<HTML><BODY>\r\n<P>My own text</P>\r\n<!--Marlgate Link Area [START]-->\r\n"
    "<!--Marlgate Link Area [END]-->\r\n<P>More of my text</P>\r\n</BODY></HTML>\r\n";

// The Navigator-format export that firefox wrote, and the settings file
// with four user definitions.
std::string FirefoxExport();
std::string WrittenSettings();

}  // namespace marlgate::test
