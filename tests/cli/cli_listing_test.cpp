// The listing commands, and sources chosen by the names they list.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "cli/cli_test_support.h"

namespace marlgate::test {
namespace {

// This variable is where the netscape and favorites sources come from. A run without it in a
// sandbox lists neither.
const std::map<std::string, std::string> kDemoPrefix{
    {"WINEPREFIX", MARLGATE_EXAMPLES "/wineprefix"}};

TEST(CliListing, DefinitionsListsTheBuiltInOneThenTheSettingsFileInOrderAndNeverWritesIt) {
  const CliSandbox sandbox;
  const std::filesystem::path settings = sandbox.path() / "Marlgate.INI";
  // The copy takes over the permissions of its original, so it is made writable before the run.
  // Otherwise an attempt to write it could fail and leave the file unchanged for the wrong reason.
  std::filesystem::copy_file(WrittenSettings(), settings);
  ::chmod(settings.c_str(), 0644);
  // Equal bytes would not reveal a rewrite with the same content, so the time of the last write is
  // compared as well.
  const auto before = std::filesystem::last_write_time(settings);

  const CliRun run = sandbox.Run({"definitions", "--settings", settings.string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // The file's four names stand between Marlgate Default and HTML5. The run without a settings
  // file, further down, gives the other three. "Count=Depth" shows that a name may hold an equals
  // sign.
  EXPECT_EQ(
      run.out,
      "Marlgate Default\nPlain List\n日本語の一覧\nFolders Only\nCount=Depth\nHTML5\nMarkdown\n");
  EXPECT_EQ(ReadBytes(settings), ReadBytes(WrittenSettings()));
  EXPECT_EQ(std::filesystem::last_write_time(settings), before);

  const CliRun builtIn = sandbox.Run({"definitions"});
  EXPECT_EQ(builtIn.out, "Marlgate Default\nHTML5\nMarkdown\n");
}

// The lines of `sources`: name, tab, path.
std::vector<std::pair<std::string, std::string>> SourceLines(const std::string& out) {
  std::vector<std::pair<std::string, std::string>> lines;
  for (const std::string& line : SplitLines(out)) {
    const std::size_t tab = line.find('\t');
    // ASSERT_NE can not be used in a function that returns a value. After a failure the code still
    // runs on without harm: npos + 1 wraps to 0, so name and path both become the whole line.
    EXPECT_NE(tab, std::string::npos) << line;
    lines.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  return lines;
}

TEST(CliListing, SourcesListsWhatWasFoundWithThePathEachNameReads) {
  const CliSandbox sandbox;
  sandbox.AddFirefoxProfiles();
  sandbox.AddChromiumProfiles();
  const CliRun run = sandbox.Run({"sources"}, kDemoPrefix);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const auto lines = SourceLines(run.out);
  // Paths are compared by their ends, since the front depends on where the sandbox lies. The rows
  // are matched by index, so the order of the listing is tested too.
  const std::pair<std::string, std::string> expected[] = {
      {"netscape", "/bookmark.htm"},
      {"favorites", "/Favorites"},
      {"firefox:default-esr", "/y58383n7.default-esr/places.sqlite"},
      {"chromium:Your Chromium", "/.config/chromium/Default/Bookmarks"},
      {"chromium:Person 1", "/.config/chromium/Profile 1/Bookmarks"},
  };
  // The test must stop here on a wrong count, because the code below reads lines[0] to lines[4]
  // and the same indexes of the expected rows.
  ASSERT_EQ(lines.size(), std::size(expected)) << run.out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].first, expected[i].first);
    EXPECT_TRUE(lines[i].second.ends_with(expected[i].second)) << lines[i].second;
    EXPECT_TRUE(std::filesystem::exists(lines[i].second)) << lines[i].second;
  }

  // Each name reads what its path holds; no name reads the first source.
  const struct {
    // A kind without a profile takes the first one listed, so "chromium" reads lines[3] and not
    // lines[4]. "FAVORITES" and "Firefox:default-esr" show that upper and lower case do not matter
    // there.
    std::vector<std::string> named, explicitKind;
  } choices[] = {
      {{"--source", "netscape"}, {"--netscape", lines[0].second}},
      {{"--source", "FAVORITES"}, {"--favorites", lines[1].second}},
      {{"--source", "firefox"}, {"--firefox", lines[2].second}},
      {{"--source", "Firefox:default-esr"}, {"--firefox", lines[2].second}},
      {{"--source", "chromium"}, {"--chromium", lines[3].second}},
      {{"--source", "chromium:Person 1"}, {"--chromium", lines[4].second}},
      {{}, {"--netscape", lines[0].second}},
  };
  for (const auto& choice : choices) {
    const CliRun named = sandbox.Run(choice.named, kDemoPrefix);
    // This run goes without the demo prefix: a path given outright needs no search for sources.
    const CliRun explicitKind = sandbox.Run(choice.explicitKind);
    EXPECT_EQ(named.status, 0) << named.err;
    // Two runs that print nothing would also compare as equal.
    EXPECT_NE(named.out, "");
    EXPECT_EQ(named.out, explicitKind.out);
  }

  // "firefox:default" is the beginning of a listed name. It is refused all the same, so a
  // profile's name has to be given whole.
  const CliRun otherProfile = sandbox.Run({"--source", "firefox:default"}, kDemoPrefix);
  EXPECT_EQ(otherProfile.status, 1);
  EXPECT_EQ(otherProfile.err,
            "marlgate-cli: no source is called \"firefox:default\"; there are: \"netscape\", "
            "\"favorites\", \"firefox:default-esr\", \"chromium:Your Chromium\", \"chromium:Person "
            "1\"\n");

  // Finding no source is a valid answer for the listing, which prints nothing and ends with 0.
  const CliSandbox bare;
  const CliRun nothing = bare.Run({"sources"});
  EXPECT_EQ(nothing.status, 0);
  EXPECT_EQ(nothing.out, "");
}

TEST(CliListing, ABrowserNameWithBlanksAndMarksIsTypedWithDashes) {
  const CliSandbox sandbox;
  // The part before the colon follows from the folder the profiles lie in. The Flatpak folder is
  // added second but listed first, so the order is not that of creation.
  sandbox.AddChromiumProfiles(".config/google-chrome");
  sandbox.AddChromiumProfiles(".var/app/org.chromium.Chromium/config/chromium");
  const CliRun run = sandbox.Run({"sources"});
  std::vector<std::string> names;
  for (const auto& [name, path] : SourceLines(run.out)) names.push_back(name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"chromium-flatpak:Your Chromium", "chromium-flatpak:Person 1",
                                      "google-chrome:Your Chromium", "google-chrome:Person 1"}))
      << run.out;
  // Dashes replace blanks in the browser's part alone. The profile's part keeps its blank, and the
  // whole name is one argument.
  const CliRun chosen = sandbox.Run({"--source", "google-chrome:Person 1"});
  EXPECT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_NE(chosen.out, "");
}

// Profile names come from the browsers' files, which anybody may have
// written: a tab would forge a second column, a line break a line of its
// own, an escape sequence would drive the terminal. They are shown escaped
// (and chosen as shown), in the listing and in every message.
TEST(CliListing, ControlCharactersOfProfileNamesAreShownEscaped) {
  const CliSandbox sandbox;
  sandbox.AddChromiumProfiles();
  const std::filesystem::path userData = sandbox.path() / "home/.config/chromium";
  WriteBytes(
      userData / "Local State",
      R"({"profile": {"info_cache": {"Profile 1": {"name": "Work\tX\n/etc/passwd\u001b]0;owned\u0007\u007f"}}}})");
  // The raw string above puts JSON escapes in the file, which turn into real control characters
  // when the name is read. Tab and line break are shown as \t and \n, the others as \x and two
  // upper-case hex digits, so 0x7F becomes \x7F.
  const std::string shown = "Work\\tX\\n/etc/passwd\\x1B]0;owned\\x07\\x7F";
  const CliRun run = sandbox.Run({"sources"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
  const auto lines = SourceLines(run.out);
  // A line break printed as it is would have added a third line.
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[1].first, "chromium:" + shown);

  const CliRun unknown = sandbox.Run({"--source", "chromium:nobody"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("\"chromium:" + shown + "\""), std::string::npos) << unknown.err;
  EXPECT_EQ(unknown.err.find('\x1b'), std::string::npos);

  const CliRun chosen = sandbox.Run({"--source", "chromium:" + shown});
  EXPECT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_NE(chosen.out, "");

  // A profile folder's own name, in the path of an error message.
  std::filesystem::create_directory(userData / "Bad\x1b[31m");
  // The single brace is JSON cut short: the profile can still be chosen, by its folder's name, but
  // reading it fails and the message has to print the path.
  WriteBytes(userData / "Bad\x1b[31m/Bookmarks", "{");
  const CliRun damaged = sandbox.Run({"--source", "chromium:Bad\\x1B[31m"});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.err.find("Bad\\x1B[31m/Bookmarks\n"), std::string::npos) << damaged.err;
  EXPECT_EQ(damaged.err.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace marlgate::test
