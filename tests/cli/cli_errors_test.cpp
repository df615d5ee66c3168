// Each way a run of marlgate-cli can fail: its exit status, its message on
// standard error, nothing on standard output and every file as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "cli/cli_test_support.h"
#include "cli/options.h"
#include "cli/run.h"
#include "convert/convert_tree.h"
#include "core/constants.h"

namespace marlgate::test {
namespace {

std::string Replaced(std::string text, const std::string& dir) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
    text.replace(at, 1, dir);
    at += dir.size() - 1;
  }
  return text;
}

TEST(CliErrors, EachFailureHasItsExitStatusAndMessageAndChangesNoFile) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // "@" is the sandbox folder
    int status;
    std::string message;  // the start of standard error
    std::map<std::string, std::string> env = {};
  };
  const std::string nav = FirefoxExport();
  const std::string folders =
      R"(; there are: "\", "Mozilla Firefox", "日本のサイト", "Bookmarks Toolbar")";
  const Case cases[] = {
      {"missing page",
       {"--netscape", nav, "--to-page", "@/missing.html"},
       1,
       "marlgate-cli: File not Exist: @/missing.html\n"},
      {"page without markers",
       {"--netscape", nav, "--to-page", "@/plain.html"},
       1,
       "marlgate-cli: This HTML File does not have linkage for Marlgate.: @/plain.html\n"},
      // /proc takes no new files, not even from root.
      {"unwritable folder",
       {"--netscape", nav, "--to-directory", "/proc"},
       1,
       "marlgate-cli: Can not write /proc\nmarlgate-cli: The folder can not be written: "},
      {"folder that is not there",
       {"--netscape", nav, "--to-directory", "@/nowhere"},
       1,
       "marlgate-cli: Folder not Exist: @/nowhere\n"},
      {"unknown folder name",
       {"--netscape", nav, "--to-page", "@/page.html", "--skip", "Tools"},
       1,
       "marlgate-cli: no top-level folder is called \"Tools\"" + folders + "\n"},
      {"unknown folder of --top",
       {"--chromium", Fixture("browsers/chromium/config/chromium/Default/Bookmarks"), "--top",
        "Bookmarks bar/Nope", "--to-directory", "@"},
       1,
       "marlgate-cli: in \"Bookmarks bar\" no folder is called \"Nope\"; there are: \"News & "
       "Weather\", \"Misc\"\n"},
      {"unknown folder of --top at the real top",
       {"--netscape", nav, "--top", "Tools/x", "--to-directory", "@"},
       1,
       "marlgate-cli: no folder is called \"Tools\"; there are: \"Mozilla Firefox\""},
      {"folder to make in a folder that is not there",
       {"--netscape", nav, "--to-directory", "@/nowhere/site", "--make-folder"},
       1,
       "marlgate-cli: Folder not Exist: @/nowhere/site\n"},
      {"--make-folder without --to-directory",
       {"--netscape", nav, "--make-folder"},
       2,
       "marlgate-cli: --make-folder goes with --to-directory\n"},
      {"unknown definition",
       {"--netscape", nav, "--definition", "Plain"},
       1,
       "marlgate-cli: no convert definition is called \"Plain\"; there are: \"Marlgate "
       "Default\", \"HTML5\", \"Markdown\"\n"},
      {"settings file that is not there",
       {"--netscape", nav, "--settings", "@/none.ini"},
       1,
       "marlgate-cli: Can not open @/none.ini\n"},
      {"no source found",
       {"--to-page", "@/page.html"},
       1,
       "marlgate-cli: no bookmark source found"},
      {"source of an unknown name",
       {"--source", "firefox", "--to-page", "@/page.html"},
       1,
       "marlgate-cli: no source is called \"firefox\"; there are: \"netscape\", \"favorites\"\n",
       {{"WINEPREFIX", MARLGATE_EXAMPLES "/wineprefix"}}},
      {"bookmark file that is not there",
       {"--netscape", "@/gone.htm", "--to-page", "@/page.html"},
       1,
       "marlgate-cli: Can not open @/gone.htm\nmarlgate-cli: The file does not exist.\n"
       "marlgate-cli: nothing was written, since the read failed\n"},
      {"page that cannot be read for links",
       {"--html", "@/gone.html", "--to-page", "@/page.html"},
       1,
       "marlgate-cli: Can not open @/gone.html\nmarlgate-cli: The file does not exist.\n"},
      {"Firefox profile that cannot be read",
       {"--firefox", "@/plain.html", "--to-page", "@/page.html"},
       1,
       "marlgate-cli: "},
      {"Chromium profile that cannot be read",
       {"--chromium", "@/gone.json", "--to-page", "@/page.html"},
       1,
       "marlgate-cli: "},
      {"Favorites folder that is not there",
       {"--favorites", "@/Favorites", "--to-directory", "@"},
       1,
       "marlgate-cli: Can not open @/Favorites\n"},
      {"unknown option", {"--netscape", nav, "--to-file", "x"}, 2, "marlgate-cli: "},
      {"two sources",
       {"--netscape", nav, "--html", nav},
       2,
       "marlgate-cli: --netscape and --html: only one of them can be given\n"},
      {"two targets",
       {"--netscape", nav, "--to-page", "a", "--to-directory", "b"},
       2,
       "marlgate-cli: --to-page and --to-directory: only one of them can be given\n"},
      {"listing with a source",
       {"definitions", "--netscape", nav},
       2,
       "marlgate-cli: the listing commands take no source"},
      {"option without its value", {"--netscape"}, 2, "marlgate-cli: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliSandbox sandbox;
    const std::string dir = sandbox.path().string();
    WriteBytes(sandbox.path() / "page.html", kMarkedPage);
    WriteBytes(sandbox.path() / "plain.html", "<HTML><BODY>no link area</BODY></HTML>\r\n");
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(Replaced(arg, dir));

    const CliRun run = sandbox.Run(args, c.env);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.substr(0, Replaced(c.message, dir).size()), Replaced(c.message, dir))
        << run.err;
    if (c.status == 2) {
      EXPECT_NE(run.err.find("--help"), std::string::npos);
    }
    EXPECT_EQ(ReadBytes(sandbox.path() / "page.html"), kMarkedPage);
    EXPECT_FALSE(std::filesystem::exists(sandbox.path() / "missing.html"));
    EXPECT_FALSE(std::filesystem::exists(sandbox.path() / "index.html"));
    EXPECT_FALSE(std::filesystem::exists(sandbox.path() / "nowhere"));
  }
}

// A Navigator file of folders nested `depth` deep, one link in each.
[[maybe_unused]] std::string DeepBookmarkFile(int depth) {
  std::string text = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";
  for (int i = 0; i < depth; ++i)
    text += "<DT><H3>F" + std::to_string(i) + "</H3>\n<DL><p>\n<DT><A HREF=\"http://x/" +
            std::to_string(i) + "\">L</A>\n";
  for (int i = 0; i <= depth; ++i) text += "</DL><p>\n";
  return text;
}

TEST(CliErrors, WhatTheCoreThrowsIsPrintedAndEndsTheRunWithStatusOneAndNoFileChanged) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
  const CliSandbox sandbox;
  WriteBytes(sandbox.path() / "deep.htm", DeepBookmarkFile(3000));
  // Each link is written with its depth in tabs a hundred times over: about
  // 450 MB of output, more than the address space the run gets. Standard
  // output takes the text whole (a page takes it piece by piece as it is
  // converted, in far less room).
  std::string item = "Item=";
  for (int i = 0; i < 100; ++i) item += "$tab$";
  WriteBytes(sandbox.path() / "deep.ini", "\r\n[Deep]\r\n" + item + "$title$$nl$\r\n");
  WriteBytes(sandbox.path() / "page.html", kMarkedPage);

  constexpr std::size_t kLimit = std::size_t{256} << 20;
  const CliRun run = sandbox.Run({"--netscape", sandbox.File("deep.htm"), "--settings",
                                  sandbox.File("deep.ini"), "--definition", "Deep"},
                                 {}, kLimit);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.starts_with("marlgate-cli: ")) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadBytes(sandbox.path() / "page.html"), kMarkedPage);
#endif
}

// The bound on a conversion's size is a refusal the program expects, not an
// error it did not: said as such, with status 1 and the page as it was. Run
// in this process, so the bound can be lowered for the test.
TEST(CliErrors, AConversionPastTheSizeBoundIsRefusedInItsOwnWords) {
  const CliSandbox sandbox;
  WriteBytes(sandbox.path() / "links.htm", ReadBytes(FirefoxExport()));
  WriteBytes(sandbox.path() / "empty.ini", "");
  WriteBytes(sandbox.path() / "page.html", kMarkedPage);
  const std::string links = sandbox.File("links.htm"), settings = sandbox.File("empty.ini"),
                    page = sandbox.File("page.html");
  const char* const argv[] = {"marlgate-cli", "--quiet",        "--netscape", links.c_str(),
                              "--settings",   settings.c_str(), "--to-page",  page.c_str()};
  const cli::ParsedCommandLine parsed = cli::ParseCommandLine(std::size(argv), argv);
  ASSERT_TRUE(parsed.options);

  outputLimitForTesting = 1000;
  testing::internal::CaptureStderr();
  const int status = cli::Run(*parsed.options);
  const std::string err = testing::internal::GetCapturedStderr();
  outputLimitForTesting = 0;

  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "marlgate-cli: " + std::string(kMsgOutputTooLarge) + "; no file was changed\n");
  EXPECT_EQ(ReadBytes(sandbox.path() / "page.html"), kMarkedPage);
}

// The window goes on with what a Favorites read could take in, after one
// box listing the entries it could not read; the command line does the same
// and says so on standard error.
TEST(CliErrors, AReadThatLeftOutEntriesItListsStillWritesAndExitsZero) {
  const CliSandbox sandbox;
  const std::filesystem::path favorites = sandbox.path() / "Favorites";
  std::filesystem::create_directories(favorites);
  WriteBytes(favorites / "Kept.url", "[InternetShortcut]\r\nURL=http://kept.example/\r\n");
  // A shortcut whose link leads nowhere cannot be read, also by root.
  std::filesystem::create_symlink(sandbox.path() / "nowhere.url", favorites / "Lost.url");
  WriteBytes(sandbox.path() / "page.html", kMarkedPage);

  const CliRun run = sandbox.Run(
      {"--favorites", favorites.string(), "--to-page", sandbox.File("page.html"), "--quiet"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "marlgate-cli: Can not read 1 entry of the Favorites:\nmarlgate-cli: " +
                         (favorites / "Lost.url").string() + "\n");
  EXPECT_EQ(run.out, "");
  EXPECT_NE(ReadBytes(sandbox.path() / "page.html").find("http://kept.example/"),
            std::string::npos);
}

// Stopped while it copies a Firefox profile (Ctrl+C, a timer's timeout, the
// session's end): the program ends as the signal ends it, and its private
// copy of the database goes with it. The test keeps the database changing,
// so the copy waits for it to settle while the signal comes.
TEST(CliErrors, AStopSignalDuringAFirefoxReadLeavesNoPrivateCopy) {
  namespace fs = std::filesystem;
  using namespace std::chrono_literals;
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const CliSandbox sandbox;
    sandbox.AddFirefoxProfiles();
    const fs::path places = sandbox.Home() / ".mozilla/firefox/y58383n7.default-esr/places.sqlite";
    const auto process = sandbox.Start({"--source", "firefox"});
    bool copying = false;
    for (auto waited = 0ms; !copying && waited < 10s; waited += 2ms) {
      fs::last_write_time(places, fs::file_time_type::clock::now());
      copying = !fs::is_empty(sandbox.Temporary());
      std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(copying) << "no private copy was made";
    const CliRun stopped = process->Stop(signal);
    EXPECT_EQ(stopped.status, -1) << "it ended by the signal";
    EXPECT_TRUE(fs::is_empty(sandbox.Temporary()))
        << fs::directory_iterator(sandbox.Temporary())->path();
  }
}

}  // namespace
}  // namespace marlgate::test
