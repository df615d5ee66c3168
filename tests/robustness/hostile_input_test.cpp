// Hostile input, one table per reader: each case with the result it must
// give. Time and memory of the large cases are measured by the benchmarks.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "marlgate.h"
#include "robustness_support.h"
#include "support/scoped_env.h"
#include "support/test_support.h"

namespace marlgate {
namespace {

using test::DumpTree;
using test::Recorder;
using test::TempDir;
using test::WriteBytes;

struct Case {
  const char* name;
  std::string input;
  std::string tree;  // DumpTree of the result
};

std::string RootWith(const std::string& children) { return "\\ <_top>\n" + children; }

// A page from the web is foreign content: its addresses and titles must not
// carry markup or script into the user's page.
TEST(HostileInput, HarvestedPage) {
  const Case cases[] = {
      {"a single-quoted address that holds a quote and a script",
       "<A HREF='http://x/\"><script>alert(1)</script>'>text</A>",
       RootWith("  text <http://x/\"><script>alert(1)</script>>\n")},
      {"an unquoted address that runs into an event attribute",
       "<A HREF=http://y/\"onmouseover=alert(1)>y</A>",
       RootWith("  y <http://y/\"onmouseover=alert(1)>\n")},
      {"an attribute value holding \">\" does not end the tag",
       "<A HREF=\"http://a/\" onclick=\"if(a>b)x()\" title='1>2'>text</A>",
       RootWith("  text <http://a/>\n")},
      {"markup after the title is not part of it",
       "<A HREF=\"http://b/\">b<script>alert(1)</script></A>", RootWith("  b <http://b/>\n")},
      {"a title in markup is empty, its text and references kept otherwise",
       "<A HREF=\"http://c/\"><B>bold</B></A><A HREF=\"http://d/\">Fish &amp; &#x43;hips</A>",
       RootWith("   <http://c/>\n  Fish &amp; &#x43;hips <http://d/>\n")},
      {"script addresses are not links, however they are spelled",
       "<A HREF=\"javascript:open('http://e/')\">j</A>"
       "<A HREF=\" \tJaVaScRiPt:open('http://e/')\">j</A>"
       "<A HREF=\"java\tscript:open('http://e/')\">j</A>"
       "<A HREF=\"java&#x09;script:open('http://e/')\">j</A>"
       "<A HREF=\"javascript&#58;open('http://e/')\">j</A>"
       "<A HREF=\"javascript&colon;open('http://e/')\">j</A>"
       "<A HREF=\"&#106;avascript:open('http://e/')\">j</A>"
       "<A HREF=\"vbscript:msgbox(&quot;http://e/&quot;)\">v</A>"
       "<A HREF=\"data:text/html,<script>location='http://e/'</script>\">d</A>"
       "<A HREF='DATA:text/html;base64,aHR0cDovL2Uv?http://e/'>d</A>",
       RootWith("")},
      {"web addresses that only mention such a scheme stay",
       "<A HREF=\"http://f/?next=javascript:x\">f</A><A HREF=\"https://g/data:x\">g</A>",
       RootWith("  f <http://f/?next=javascript:x>\n  g <https://g/data:x>\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes(dir.path() / "page.html", c.input);
    State state;
    ReadAnyHtmlFile(state, dir.File("page.html"));
    EXPECT_EQ(DumpTree(state), c.tree);
  }
}

// Bookmarklets are the user's own: a bookmark file keeps them.
TEST(HostileInput, OwnBookmarkFileKeepsScriptAddresses) {
  TempDir dir;
  WriteBytes(dir.path() / "bookmarks.html",
             "<DL><p>\n<DT><A HREF=\"javascript:alert('hi')\">Bookmarklet</A>\n"
             "<DT><A HREF=\"data:text/plain,note\">Note</A>\n</DL><p>\n");
  State state;
  state.navigatorBookmarkPath = dir.File("bookmarks.html");
  ReadNavigatorBookmarks(state);
  EXPECT_EQ(DumpTree(state), RootWith("  Bookmarklet <javascript:alert('hi')>\n"
                                      "  Note <data:text/plain,note>\n"));
}

// The status line shows each link with the yield that follows its anchor,
// not some anchors later.
TEST(HostileInput, HarvesterShowsEachLinkBeforeItsYield) {
  TempDir dir;
  std::string page;
  std::vector<std::string> expected;
  for (int i = 0; i < 20; ++i) {
    page +=
        "<A HREF=\"http://s.example/" + std::to_string(i) + "\">t" + std::to_string(i) + "</A>\n";
    expected.push_back("[Reading Bookmark] t" + std::to_string(i));
    expected.push_back("yield");
  }
  WriteBytes(dir.path() / "page.html", page);
  State state;
  std::vector<std::string> events;
  state.ui.statusChanged = [&](std::string_view text) { events.emplace_back(text); };
  state.ui.yield = [&] { events.emplace_back("yield"); };
  ReadAnyHtmlFile(state, dir.File("page.html"));
  ASSERT_FALSE(events.empty());
  events.pop_back();  // "Reading Complete."
  EXPECT_EQ(events, expected);
}

// Folders nested 3,000 deep below the root, a link at every level.
void AddDeepFolders(State& state) {
  std::string parent(kRootKey);
  for (std::size_t level = 0; level < 3000; ++level) {
    const std::string folder = "_f" + std::to_string(level);
    state.tree.Add(parent, folder, "f");
    state.tree.Add(folder, "http://deep.example/" + std::to_string(level), "t");
    parent = folder;
  }
}

// A template that repeats the depth on every line grows with the square of
// the depth: past the bound the conversion stops before any page is
// written, and the next conversion works as before.
TEST(HostileInput, OutputPastTheBoundStopsBeforeAnythingIsWritten) {
  State state;
  ResetTree(state);
  AddDeepFolders(state);
  FinishReading(state);
  SeedDefinitions(state);
  TempDir dir;
  const std::string page = std::string("<HTML>\r\n") + std::string(kLinkAreaStart) + "\r\n" +
                           std::string(kLinkAreaEnd) + "\r\n</HTML>\r\n";
  WriteBytes(dir.path() / "page.html", page);

  outputLimitForTesting = 4u << 20;  // the default definition needs about 45 MB here
  try {
    WriteLinkArea(state, dir.File("page.html"), true);
    ADD_FAILURE() << "the conversion was not stopped";
  } catch (const OutputTooLarge& error) {
    EXPECT_EQ(std::string(error.what()), "the converted text would be larger than 1 GiB");
  }
  outputLimitForTesting = 0;
  EXPECT_EQ(test::ReadBytes(dir.path() / "page.html"), page);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
      << "no file left beside the page";

  WriteLinkArea(state, dir.File("page.html"), true);
  EXPECT_NE(test::ReadBytes(dir.path() / "page.html").find("http://deep.example/2999"), npos);
}

// A directory run checks the bound for all its pages together, before the
// first is written: the page of a small folder ahead of the deep one keeps
// what it holds.
TEST(HostileInput, DirectoryPastTheBoundWritesNoPage) {
  State state;
  ResetTree(state);
  state.tree.Add(std::string(kRootKey), "_a", "a");
  state.tree.Add("_a", "http://small.example/", "small");
  AddDeepFolders(state);
  FinishReading(state);
  SeedDefinitions(state);
  TempDir dir;
  const std::string before = "<HTML>text of the user\r\n" + std::string(kLinkAreaStart) +
                             "\r\nold links\r\n" + std::string(kLinkAreaEnd) + "\r\n</HTML>\r\n";
  WriteBytes(dir.path() / "a.html", before);

  outputLimitForTesting = 4u << 20;
  EXPECT_THROW(ConvertToDirectory(state, dir.path().string()), OutputTooLarge);
  outputLimitForTesting = 0;
  EXPECT_EQ(test::ReadBytes(dir.path() / "a.html"), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
      << "no other page and no file left beside it";
}

// The browsers' lists of profiles are looked into at every start, before
// the window shows. One that is no file, endless or huge is read as no file:
// a FIFO hung every start, /dev/zero ate memory until it ran out, a sparse
// 2 GB Local State cost 3.8 s and 2.1 GB.
TEST(HostileInput, ProfileListsThatAreNoFilesCountAsNone) {
  namespace fs = std::filesystem;
  using namespace std::chrono_literals;
  const test::ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  const std::vector<std::string> real = {"Firefox / default-esr", "Chromium / Your Chromium",
                                         "Chromium / Person 1"};
  const std::vector<std::string> noFirefox = {"Chromium / Your Chromium", "Chromium / Person 1"};
  const std::vector<std::string> chromiumByFolder = {"Firefox / default-esr", "Chromium / Default",
                                                     "Chromium / Profile 1"};
  constexpr std::uintmax_t kPastTheBound = (std::uintmax_t{4} << 20) + 1;
  struct Case {
    const char* name;
    std::string file;  // below HOME
    std::string what;  // "fifo", "zero" (a link to /dev/zero), "sparse" (2 GB), "past the bound"
    std::vector<std::string> found;
  };
  const std::string firefox = ".mozilla/firefox/", chromium = ".config/chromium/";
  const Case cases[] = {
      {"profiles.ini a FIFO", firefox + "profiles.ini", "fifo", noFirefox},
      {"profiles.ini /dev/zero", firefox + "profiles.ini", "zero", noFirefox},
      {"profiles.ini sparse", firefox + "profiles.ini", "sparse", noFirefox},
      {"profiles.ini past the bound", firefox + "profiles.ini", "past the bound", noFirefox},
      {"installs.ini a FIFO", firefox + "installs.ini", "fifo", real},
      {"installs.ini /dev/zero", firefox + "installs.ini", "zero", real},
      {"Local State a FIFO", chromium + "Local State", "fifo", chromiumByFolder},
      {"Local State /dev/zero", chromium + "Local State", "zero", chromiumByFolder},
      {"Local State sparse", chromium + "Local State", "sparse", chromiumByFolder},
      {"Local State past the bound", chromium + "Local State", "past the bound", chromiumByFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    const fs::path firstRun = test::Fixture("browsers/firefox/layouts/esr-first-run");
    fs::create_directories(home.path() / firefox);
    fs::copy(firstRun, home.path() / firefox);
    const std::string profilesIni = test::ReadBytes(firstRun / "profiles.ini");
    const auto path = profilesIni.find("Path=", profilesIni.find("Name=default-esr"));
    const std::string folder =
        profilesIni.substr(path + 5, profilesIni.find('\n', path) - path - 5);
    fs::create_directories(home.path() / firefox / folder);
    WriteBytes(home.path() / firefox / folder / "places.sqlite", "");
    fs::create_directories(home.path() / ".config");
    fs::copy(test::Fixture("browsers/chromium/config/chromium"), home.path() / chromium,
             fs::copy_options::recursive);

    const fs::path file = home.path() / c.file;
    fs::remove(file);
    if (c.what == "fifo") {
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    } else if (c.what == "zero") {
      fs::create_symlink("/dev/zero", file);
    } else {
      // Sparse: the text of the real file, then zeros up to the size.
      WriteBytes(file, "[Profile0]\n");
      fs::resize_file(file, c.what == "sparse" ? std::uintmax_t{2} << 30 : kPastTheBound);
    }
    const std::string problem = test::RunInChild(10s, [&]() -> std::string {
      std::string found;
      for (const BrowserProfile& p : FindBrowserProfiles(home.path().string()))
        found += p.browser + " / " + p.profile + "\n";
      return found;
    });
    std::string expected;
    for (const std::string& line : c.found) expected += line + "\n";
    EXPECT_EQ(problem, expected);
  }
}

// One address of 10 MB, which 200 bookmarks point at (an edited or crafted
// profile): the address is taken in once, a repeat of it adds nothing, so
// the read's memory stays within the database's size. Each bookmark held
// its own copy of it: 3.9 GB and 15 s; now 28 MB and 0.09 s in all.
TEST(HostileInput, FirefoxAddressOfManyBookmarksIsTakenInOnce) {
  using namespace std::chrono_literals;
  TempDir dir;
  const std::string places = dir.File("places.sqlite");
  std::filesystem::copy_file(test::Fixture("browsers/firefox/quit/places.sqlite"), places);
  constexpr int kBookmarks = 200;
  const std::string address = "http://huge.example/" + std::string(10'000'000, 'a');
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(places.c_str(), &db), SQLITE_OK);
  std::string insert =
      "INSERT INTO moz_places (id, url, guid) VALUES (100000, '" + address + "', 'hugeplace___');";
  for (int i = 0; i < kBookmarks; ++i)
    insert +=
        "INSERT INTO moz_bookmarks (type, fk, parent, position, title, guid) SELECT 1, "
        "100000, id, 1000 + " +
        std::to_string(i) + ", 'copy " + std::to_string(i) + "', 'huge" +
        std::to_string(100000 + i) +
        "__' FROM moz_bookmarks WHERE guid = "
        "'menu________';";
  ASSERT_EQ(sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);

  const test::ScopedEnv tmpdir("TMPDIR", dir.path().string());
  State before;
  ReadFirefoxPlaces(before, test::Fixture("browsers/firefox/quit/places.sqlite"));
  const std::size_t nodesBefore = before.tree.Count();
  const std::string problem = test::RunInChild(60s, [&]() -> std::string {
    State state;
    Recorder recorder;
    recorder.Attach(state);
    ReadFirefoxPlaces(state, places);
    if (!recorder.errors.empty()) return recorder.errors.front();
    const auto link = state.tree.Item(address);
    if (!link) return "the address is not in the tree";
    if (state.tree.Text(*link) != "copy 0") return "the first bookmark does not hold it";
    if (state.tree.Count() != nodesBefore + 1) return "not one node more";
    const std::string lastRepeat = "[Reading Bookmark] copy " + std::to_string(kBookmarks - 1);
    if (std::find(recorder.statuses.begin(), recorder.statuses.end(), lastRepeat) ==
        recorder.statuses.end())
      return "the last repeat is not shown";
    return {};
  });
  EXPECT_EQ(problem, "");
}

// What is no profile's database is refused before a byte is copied into
// the temporary folder, with the real reason: a sparse 2 GB places.sqlite
// was copied whole, a FIFO as its log hung the copy, /proc/self/pagemap took
// gigabytes, and a full temporary folder read "Input/output error".
TEST(HostileInput, FirefoxFilesThatAreNoProfilesAreRefusedBeforeTheCopy) {
  namespace fs = std::filesystem;
  using namespace std::chrono_literals;
  TempDir dir;
  const std::string real = test::Fixture("browsers/firefox/quit/places.sqlite");
  struct Case {
    const char* name;
    std::string places;                               // the path read
    std::function<bool(const fs::path& folder)> lay;  // false: the case cannot be laid here
    std::string says;
  };
  const auto profile = [&dir](const char* name) {
    fs::create_directories(dir.path() / name);
    return (dir.path() / name / "places.sqlite").string();
  };
  const Case cases[] = {
      {"a sparse database past the bound", profile("sparse"),
       [](const fs::path& folder) {
         WriteBytes(folder / "places.sqlite", "SQLite format 3");
         fs::resize_file(folder / "places.sqlite", (std::uintmax_t{1} << 30) + 1);
         return true;
       },
       std::string(kMsgDatabaseTooLarge)},
      {"a FIFO as its log", profile("fifo"),
       [&real](const fs::path& folder) {
         fs::copy_file(real, folder / "places.sqlite");
         return ::mkfifo((folder / "places.sqlite-wal").c_str(), 0600) == 0;
       },
       std::string(kMsgCompanionNotAFile)},
      {"a file of the kernel", "/proc/self/pagemap", [](const fs::path&) { return true; },
       std::string(kMsgNotAFile)},
      {"a full temporary folder", profile("full"),
       [&real](const fs::path& folder) {
         fs::copy_file(real, folder / "places.sqlite");
         return true;
       },
       std::string(kMsgNoPrivateCopy) + ": No space left on device."},
  };
  fs::create_directories(dir.path() / "tmp");
  const test::SmallFileSystem smallTmp(dir.File("tmp"), "64k");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool full = std::string_view(c.name) == "a full temporary folder";
    if (full && !smallTmp.mounted()) continue;  // mounting a tmpfs is not permitted here
    ASSERT_TRUE(c.lay(fs::path(c.places).parent_path()));
    const test::ScopedEnv tmpdir("TMPDIR", full ? dir.File("tmp") : dir.path().string());
    const std::string problem = test::RunInChild(20s, [&]() -> std::string {
      State state;
      Recorder recorder;
      recorder.Attach(state);
      ReadFirefoxPlaces(state, c.places);
      const std::string expected = std::string(kMsgCanNotOpen) + c.places + "\n" + c.says;
      if (recorder.errors != std::vector<std::string>{expected})
        return recorder.errors.empty() ? "no error" : recorder.errors.front();
      return {};
    });
    EXPECT_EQ(problem, "");
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(full ? dir.File("tmp") : dir.File(""), ec))
      EXPECT_FALSE(entry.path().filename().string().starts_with("marlgate-snapshot-"));
  }
}

}  // namespace
}  // namespace marlgate
