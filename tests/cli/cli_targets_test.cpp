// Every target of marlgate-cli, run as a process, against what the window's
// own core procedures give for the same source and definition.
#include <gtest/gtest.h>

#include <functional>

#include "cli/cli_test_support.h"
#include "convert/convert_tree.h"
#include "convert/definitions.h"
#include "settings/settings_file.h"
#include "sources/chromium.h"
#include "sources/favorites.h"
#include "sources/firefox.h"
#include "sources/html_harvester.h"
#include "sources/navigator.h"
#include "support/typed_comments.h"

namespace marlgate::test {
namespace {

// Ties a command-line option to the core procedure that reads the same kind of source, so that one
// path can feed both the process and the expected result. The name only labels failures.
struct SourceCase {
  const char* name;
  const char* option;
  std::string path;
  std::function<void(State&, const std::string&)> read;
};

// The Navigator and Favorites readers take their path from a field of the state, so their lambdas
// set it first; the other readers get it as an argument.
std::vector<SourceCase> Sources() {
  return {
      {"firefox export", "--netscape", FirefoxExport(),
       [](State& s, const std::string& p) {
         s.navigatorBookmarkPath = p;
         ReadNavigatorBookmarks(s);
       }},
      {"Navigator 4", "--netscape", Fixture("navigator/navigator4.htm"),
       [](State& s, const std::string& p) {
         s.navigatorBookmarkPath = p;
         ReadNavigatorBookmarks(s);
       }},
      {"Favorites", "--favorites", Fixture("favorites/forms/Favorites"),
       [](State& s, const std::string& p) {
         s.favoritesPath = p;
         ReadFavorites(s);
       }},
      {"any HTML file", "--html", Fixture("harvester/mixed.html"),
       [](State& s, const std::string& p) { ReadAnyHtmlFile(s, p); }},
      {"Firefox profile", "--firefox", Fixture("browsers/firefox/quit/places.sqlite"),
       [](State& s, const std::string& p) { ReadFirefoxPlaces(s, p); }},
      {"Chromium profile", "--chromium",
       Fixture("browsers/chromium/config/chromium/Default/Bookmarks"),
       [](State& s, const std::string& p) { ReadChromiumBookmarks(s, p); }},
  };
}

// What the window's clipboard target receives for the source and definition.
std::string Clipboard(const SourceCase& source, const std::string& definition) {
  State state;
  Recorder recorder;
  recorder.Attach(state);
  SeedDefinitions(state);
  EXPECT_TRUE(LoadSettingsFile(state, WrittenSettings()));
  // Runs to the end without stopping at a match, so of two definitions with one name the later is
  // selected: with the name at indexes 1 and 2, index 2 stays. A name found nowhere leaves the
  // selection as it was.
  for (std::size_t i = 0; i < state.definitions.size(); ++i)
    if (state.definitions[i].name == definition) state.selectedDefinition = i;
  source.read(state, source.path);
  ConvertToClipboard(state);
  EXPECT_TRUE(recorder.errors.empty());
  return recorder.clipboard;
}

TEST(CliStandardOutput, IsByteForByteWhatTheWindowPutsOnTheClipboard) {
  const CliSandbox sandbox;
  for (const SourceCase& source : Sources())
    for (const std::string definition : {"Marlgate Default", "日本語の一覧", "Count=Depth"}) {
      SCOPED_TRACE(std::string(source.name) + ", " + definition);
      // The settings file is the one Clipboard loads, so a definition name means the same on both
      // sides.
      const CliRun run = sandbox.Run({source.option, source.path, "--settings", WrittenSettings(),
                                      "--definition", definition});
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      const std::string expected = Clipboard(source, definition);
      // Without this, two empty outputs would count as equal and a source that gave nothing would
      // pass.
      EXPECT_FALSE(expected.empty());
      EXPECT_EQ(run.out, expected);
    }
}

TEST(CliFolderChoice, OnlyAndSkipTickTheTopLevelEntriesAsTheWindowWould) {
  const CliSandbox sandbox;
  const auto output = [&](std::vector<std::string> choice) {
    choice.insert(choice.begin(), {"--netscape", FirefoxExport()});
    const CliRun run = sandbox.Run(choice);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  };
  const std::string topLink = "Recent Tags", folder = "<H3>Mozilla Firefox</H3>",
                    other = "<H3>日本のサイト</H3>";
  // With no choice all three markers are in the output, so their absence further down comes from
  // the options and not from the export.
  const std::string all = output({});
  for (const std::string& part : {topLink, folder, other})
    EXPECT_NE(all.find(part), std::string::npos) << part;

  const std::string only = output({"--only", "Mozilla Firefox"});
  EXPECT_NE(only.find(folder), std::string::npos);
  EXPECT_EQ(only.find(other), std::string::npos);
  EXPECT_EQ(only.find(topLink), std::string::npos);

  // The C++ literal is a single backslash, the entry for links directly at the top level; skipping
  // it takes Recent Tags away, while the folder that is not named stays.
  const std::string skip = output({"--skip", "\\", "--skip", "日本のサイト"});
  EXPECT_NE(skip.find(folder), std::string::npos);
  EXPECT_EQ(skip.find(other), std::string::npos);
  EXPECT_EQ(skip.find(topLink), std::string::npos);

  // The backslash is both chosen and skipped, and its link is gone: --skip takes away from what
  // --only chose. The folder named in neither stays out.
  const std::string both = output({"--only", "\\", "--only", "日本のサイト", "--skip", "\\"});
  EXPECT_EQ(both.find(topLink), std::string::npos);
  EXPECT_NE(both.find(other), std::string::npos);
  EXPECT_EQ(both.find(folder), std::string::npos);
}

// Each case runs the program four times on one target: to generate, to carry over the typed
// comment, to find nothing to do, and to do so silently.
TEST(CliFileTargets, ACommentTypedIntoAGeneratedPageSurvivesTheNextRun) {
  struct Case {
    const char* name;
    std::vector<std::string> target;  // "@" is the sandbox
    std::string page;                 // the page the comment is typed into
    bool ownText;                     // a page of the user's own, not a new one
  };
  const Case cases[] = {
      {"page", {"--to-page", "@/page.html"}, "page.html", true},
      {"directory", {"--to-directory", "@/site"}, "site/Mozilla Firefox.html", false},
  };
  const std::string url = "https://www.mozilla.org/about/";
  // Holds a line break and markup, so it comes back whole only if the text is kept as typed,
  // neither escaped nor normalised.
  const std::string comment = "typed by hand,\r\n<b>two</b> lines";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliSandbox sandbox;
    WriteBytes(sandbox.path() / "page.html", kMarkedPage);
    std::filesystem::create_directory(sandbox.path() / "site");
    std::vector<std::string> args{"--netscape", FirefoxExport()};
    // Copies each argument, as the cases are const, and puts the sandbox path in place of the
    // leading @: @/site becomes the sandbox path followed by /site.
    for (std::string arg : c.target) {
      if (arg[0] == '@') arg = sandbox.path().string() + arg.substr(1);
      args.push_back(arg);
    }

    const CliRun first = sandbox.Run(args);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "");
    EXPECT_EQ(first.err, "");
    const std::string generated = ReadBytes(sandbox.path() / c.page);
    if (c.ownText) {
      EXPECT_NE(generated.find("My own text"), std::string::npos);  // kept around the link area
    }
    std::string typed = generated;
    TypeComment(typed, "HREF=\"" + url + "\"", comment);
    WriteBytes(sandbox.path() / c.page, typed);

    const CliRun second = sandbox.Run(args);
    ASSERT_EQ(second.status, 0) << second.err;
    const std::string regenerated = ReadBytes(sandbox.path() / c.page);
    const std::size_t link = regenerated.find(url);
    ASSERT_NE(link, std::string::npos);
    // Both searches start at the link. Equal offsets mean the first comment slot after it is the
    // one with the typed text; had the text landed in a later link's slot, the second offset would
    // be larger.
    EXPECT_EQ(regenerated.find("<!--FROM-->", link),
              regenerated.find("<!--FROM-->" + comment + "<!--END-->", link));

    // From then on a run changes nothing, and says so (unless asked for quiet).
    const std::filesystem::path target = args.back();
    // Taken after the second run, as a rewrite with identical bytes would show only in the time.
    // The target above is read while the path is still the last argument, before --quiet is added.
    const auto modified = std::filesystem::last_write_time(sandbox.path() / c.page);
    const CliRun third = sandbox.Run(args);
    ASSERT_EQ(third.status, 0) << third.err;
    EXPECT_EQ(ReadBytes(sandbox.path() / c.page), regenerated);
    EXPECT_EQ(std::filesystem::last_write_time(sandbox.path() / c.page), modified);
    EXPECT_EQ(third.err, "unchanged: " + target.string() + "\n");
    args.push_back("--quiet");
    const CliRun quiet = sandbox.Run(args);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
  }
}

TEST(CliFileTargets, TheDirectoryTargetWritesTheIndexAndAPagePerFolder) {
  const CliSandbox sandbox;
  const std::filesystem::path site = sandbox.path() / "site";
  std::filesystem::create_directory(site);
  const CliRun run = sandbox.Run({"--netscape", FirefoxExport(), "--to-directory", site.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* page :
       {"index.html", "Mozilla Firefox.html", "日本のサイト.html", "Bookmarks Toolbar.html"})
    EXPECT_TRUE(std::filesystem::is_regular_file(site / page)) << page;
  EXPECT_NE(ReadBytes(site / "index.html").find("Recent Tags"), std::string::npos);
}

TEST(CliPublishedPages, CreateMakesTheMissingPageFromTheDefinitionsSkeleton) {
  const CliSandbox sandbox;
  const std::string page = (sandbox.path() / "new.html").string();
  const std::vector<std::string> args{"--netscape", FirefoxExport(), "--definition",
                                      "HTML5",      "--to-page",     page};

  // Without --create a missing page is an error with status 1, and no file may be left behind.
  const CliRun refused = sandbox.Run(args);
  EXPECT_EQ(refused.status, 1);
  // rfind from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(refused.err.rfind("marlgate-cli: File not Exist", 0), 0u) << refused.err;
  EXPECT_FALSE(std::filesystem::exists(page));

  std::vector<std::string> create = args;
  create.push_back("--create");
  const CliRun made = sandbox.Run(create);
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string text = ReadBytes(page);
  EXPECT_TRUE(text.starts_with("<!DOCTYPE html>")) << text;
  EXPECT_NE(text.find("<details open><summary>日本のサイト</summary>"), std::string::npos);

  // Options that do not fit together give status 2, unlike the 1 of the refused run above.
  const CliRun misplaced = sandbox.Run({"--netscape", FirefoxExport(), "--create"});
  EXPECT_EQ(misplaced.status, 2);
  EXPECT_EQ(misplaced.err.rfind("marlgate-cli: --create goes with --to-page", 0), 0u)
      << misplaced.err;
}

TEST(CliPublishedPages, ADefinitionOfTheUsersOwnByTheSameNameIsTheOneChosen) {
  const CliSandbox sandbox;
  const std::filesystem::path settings = sandbox.path() / "Marlgate.INI";
  WriteBytes(settings, "[SYSTEM]\r\n\r\n[HTML5]\r\nItem=<mine>$title$$nl$\r\n");
  const CliRun listed = sandbox.Run({"definitions", "--settings", settings.string()});
  // Both definitions called HTML5 stay in the list, so the name alone does not tell them apart;
  // the next run shows which one it picks.
  EXPECT_EQ(listed.out, "Marlgate Default\nHTML5\nHTML5\nMarkdown\n");
  const CliRun run = sandbox.Run(
      {"--netscape", FirefoxExport(), "--settings", settings.string(), "--definition", "HTML5"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("<mine>"), std::string::npos);
  EXPECT_EQ(run.out.find("<li>"), std::string::npos);
}

}  // namespace
}  // namespace marlgate::test
