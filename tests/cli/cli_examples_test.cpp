// The systemd user unit shipped in examples/ runs as it is written.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/cli_test_support.h"

namespace marlgate::test {
namespace {

constexpr std::string_view kExecStart = "ExecStart=";
constexpr std::string_view kInstalledProgram = "/usr/bin/marlgate-cli";

// The arguments of the unit's ExecStart= line, with %h made the home and
// systemd's "\\" escape undone (the line holds no quotes).
std::vector<std::string> ServiceArguments(const std::string& unit, const std::string& home) {
  std::istringstream lines(unit);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(kExecStart)) continue;
    std::istringstream words(line.substr(kExecStart.size()));
    std::vector<std::string> args;
    for (std::string word; words >> word;) {
      for (std::size_t at = word.find("%h"); at != std::string::npos; at = word.find("%h"))
        word.replace(at, 2, home);
      if (word == "\\\\") word = "\\";
      args.push_back(word);
    }
    return args;
  }
  return {};
}

TEST(CliExamples, TheSystemdServiceRunsAsWritten) {
  const CliSandbox sandbox;
  sandbox.AddFirefoxProfiles();
  std::filesystem::create_directory(sandbox.Home() / "public_html");
  const std::filesystem::path page = sandbox.Home() / "public_html/bookmarks.html";
  WriteBytes(page, kMarkedPage);

  std::vector<std::string> args = ServiceArguments(
      ReadBytes(MARLGATE_EXAMPLES "/systemd/marlgate-pages.service"), sandbox.Home().string());
  ASSERT_FALSE(args.empty());
  EXPECT_EQ(args.front(), kInstalledProgram);
  args.erase(args.begin());

  const CliRun run = sandbox.Run(args);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string written = ReadBytes(page);
  EXPECT_NE(written.find("<!--LINK ITEM-->"), std::string::npos);
  EXPECT_NE(written.find("My own text"), std::string::npos);
}

}  // namespace
}  // namespace marlgate::test
