// The arguments file of a watch unit: one option a line.
#include "cli/arguments_file.h"

#include <gtest/gtest.h>

#include "cli/cli_test_support.h"

namespace marlgate::test {
namespace {

using cli::ArgumentsOfFile;
using Args = std::vector<std::string>;

// The text is passed straight to the parser with /home/u as the home folder, so no file is read. A
// line gives one argument or two: it splits at the blanks after the option and nowhere else, so "
// --to-page   /srv/My Links.html  " gives two, although the value holds a blank itself.
TEST(ArgumentsFile, EachLineIsOneOptionWithItsValueWhole) {
  struct Case {
    const char* name;
    const char* text;
    Args expected;
  };
  const Case cases[] = {
      {"option and value", "--source firefox\n", {"--source", "firefox"}},
      {"a flag alone", "--quiet", {"--quiet"}},
      {"blanks in a value kept, around it not",
       "  --to-page   /srv/My Links.html  \r\n",
       {"--to-page", "/srv/My Links.html"}},
      {"quotes are part of the value", "--only \"Work\"", {"--only", "\"Work\""}},
      {"~/ is the home folder, elsewhere it is not",
       "--to-page ~/links.html\n--only a~/b",
       {"--to-page", "/home/u/links.html", "--only", "a~/b"}},
      {"comments and blank lines left out",
       "# mine\n\n\t\n--skip \\\n#--quiet\n",
       {"--skip", "\\"}},
      {"an option with = stays one", "--to-directory=/srv/site", {"--to-directory=/srv/site"}},
      {"lines end at CR, LF or both",
       "--quiet\r--source x\r\n--skip y",
       {"--quiet", "--source", "x", "--skip", "y"}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ArgumentsOfFile(c.text, "/home/u"), c.expected);
  }
}

TEST(ArgumentsFile, GivesTheRunOfTheSameOptionsOnTheCommandLine) {
  const CliSandbox sandbox;
  // The blank in the page's name makes the run fail if a value is split at its blanks.
  const std::string page = sandbox.File("my page.html"), args = sandbox.File("links.args");
  WriteBytes(page, kMarkedPage);
  // The path goes in without quotes, since quotes would become part of it. The last line holds a
  // single backslash, the same argument the command line below passes to --skip.
  WriteBytes(args, "# the page of my links\n--netscape " + FirefoxExport() + "\n--to-page " + page +
                       "\n--skip \\\n");
  const CliRun run = sandbox.Run({"--arguments", args});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string fromFile = ReadBytes(page);
  EXPECT_NE(fromFile.find("Mozilla Firefox"), std::string::npos);

  // The first run has filled the page. Without its starting text back, the second run would
  // convert a different input and the comparison would prove little.
  WriteBytes(page, kMarkedPage);
  ASSERT_EQ(sandbox.Run({"--netscape", FirefoxExport(), "--to-page", page, "--skip", "\\"}).status,
            0);
  EXPECT_EQ(ReadBytes(page), fromFile);

  struct Failure {
    std::vector<std::string> args;
    std::string message;
  };
  // The file named inside is the good one from above, so the refusal comes from the nesting and
  // not from a file that can not be read.
  WriteBytes(sandbox.File("nested.args"), "--arguments " + args + "\n");
  // The two rows also cover both spellings, the path as an argument of its own and the path after
  // "=".
  const Failure failures[] = {
      {{"--arguments", sandbox.File("missing.args")},
       "can not read the arguments file " + sandbox.File("missing.args")},
      {{"--arguments=" + sandbox.File("nested.args")},
       "an arguments file can not name another arguments file: " + sandbox.File("nested.args")},
  };
  for (const Failure& failure : failures) {
    const CliRun refused = sandbox.Run(failure.args);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find(failure.message), std::string::npos) << refused.err;
  }
  const CliRun noFile = RunCli({"--arguments"});  // the sandbox would add options behind it
  EXPECT_EQ(noFile.status, 2);
  EXPECT_NE(noFile.err.find("--arguments needs a file"), std::string::npos) << noFile.err;
}

}  // namespace
}  // namespace marlgate::test
