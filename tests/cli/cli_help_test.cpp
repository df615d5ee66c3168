// --help and --version in the usual form, and the man page kept beside the
// help text: both name the same options and commands.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "cli/cli_test_support.h"
#include "core/version.h"

namespace marlgate::test {
namespace {

// Every option ("-q", "--to-page") a text names.
std::set<std::string> OptionsNamed(const std::string& text) {
  std::set<std::string> options;
  const std::regex option(R"((^|[\s,\[(])(--?[A-Za-z][A-Za-z-]*))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it)
    options.insert((*it)[2]);
  return options;
}

// The man page's text with its font changes dropped and its escaped "-"
// made plain.
std::string ManPageText() {
  const std::string page = ReadBytes(MARLGATE_CLI_MAN_PAGE);
  return std::regex_replace(std::regex_replace(page, std::regex(R"(\\f[BIRP])"), ""),
                            std::regex(R"(\\-)"), "-");
}

TEST(CliHelp, TheManPageNamesTheOptionsAndCommandsOfTheHelpText) {
  const CliSandbox sandbox;
  const CliRun help = sandbox.Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  std::set<std::string> inHelp = OptionsNamed(help.out);
  EXPECT_TRUE(inHelp.count("--to-page") && inHelp.count("--netscape") && inHelp.count("-q"))
      << help.out;
  // The notes command has options of its own.
  const CliRun notesHelp = sandbox.Run({"notes", "--help"});
  EXPECT_EQ(notesHelp.status, 0);
  inHelp.merge(OptionsNamed(notesHelp.out));
  EXPECT_TRUE(inHelp.count("--forget-orphans")) << notesHelp.out;
  const std::string man = ManPageText();
  EXPECT_EQ(OptionsNamed(man), inHelp);
  for (const char* command : {"sources", "definitions", "watch", "notes"}) {
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
    EXPECT_NE(man.find(".B " + std::string(command)), std::string::npos) << command;
  }
}

TEST(CliHelp, VersionIsTheProgramNameAndTheVersionNumber) {
  const CliSandbox sandbox;
  const CliRun run = sandbox.Run({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "marlgate-cli " + VersionNumber() + "\n");
}

}  // namespace
}  // namespace marlgate::test
