// marlgate-cli watch as a process, on profiles that change the way the
// browsers change them: Chromium replaces its Bookmarks file by renaming a
// new one over it, Firefox appends to the write-ahead log of places.sqlite.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "cli/cli_test_support.h"
#include "support/watch_limit.h"

namespace marlgate::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every change must be in the page within this long (the quiet time the
// tests ask for is far shorter).
constexpr auto kWithin = 5s;
constexpr const char* kSettle = "300";

// Polls the condition until it holds or the bound has passed.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound = kWithin) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

bool Holds(const fs::path& file, std::string_view text) {
  const std::optional<std::string> bytes = TryReadBytes(file);
  return bytes && bytes->find(text) != std::string::npos;
}

std::size_t Count(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// The file's version: inode and modification time.
std::pair<ino_t, std::int64_t> VersionOf(const fs::path& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0);
  return {st.st_ino, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

// Writes the file as Chromium does: a new file renamed over the old one.
void ReplaceByRenaming(const fs::path& file, std::string_view bytes) {
  const fs::path temporary = file.string() + ".tmp";
  WriteBytes(temporary, bytes);
  fs::rename(temporary, file);
}

std::string WithBookmark(std::string json, std::string_view name, std::string_view url) {
  const std::string anchor = "\"bookmark_bar\": {\n         \"children\": [ ";
  const std::size_t at = json.find(anchor);
  if (at == std::string::npos) throw std::runtime_error("no bookmark bar");
  json.insert(at + anchor.size(),
              "{\"date_added\": \"13350000000000000\", \"guid\": "
              "\"2f0c1a6e-0000-4000-8000-000000000001\", \"id\": \"900\", \"name\": \"" +
                  std::string(name) + "\", \"type\": \"url\", \"url\": \"" + std::string(url) +
                  "\"}, ");
  return json;
}

TEST(CliWatch, KeepsAPageCurrentWhileChromiumReplacesItsBookmarks) {
  const CliSandbox sandbox;
  const fs::path profile = sandbox.path() / "Default", page = sandbox.path() / "page.html";
  fs::create_directory(profile);
  const std::string original =
      ReadBytes(Fixture("browsers/chromium/config/chromium/Default/Bookmarks"));
  WriteBytes(profile / "Bookmarks", original);
  WriteBytes(page, kMarkedPage);

  auto watch = sandbox.Start({"watch", "--chromium", (profile / "Bookmarks").string(), "--to-page",
                              page.string(), "--settle", kSettle});
  ASSERT_TRUE(WaitFor([&] { return Count(watch->Err(), "written: ") == 1; })) << watch->Err();
  ASSERT_TRUE(Holds(page, "My own text"));
  const auto written = VersionOf(page);

  // The browser writes the same bookmarks again: nothing to write.
  ReplaceByRenaming(profile / "Bookmarks", original);
  ASSERT_TRUE(WaitFor([&] { return Count(watch->Err(), "unchanged: " + page.string()) == 1; }))
      << watch->Err();
  EXPECT_EQ(VersionOf(page), written);

  // A note typed into the page in an editor: not a change of the source.
  std::string typed = ReadBytes(page);
  const std::size_t slot = typed.find("Comment Area", typed.find("https://www.debian.org/"));
  ASSERT_NE(slot, std::string::npos);
  WriteBytes(page, typed.replace(slot, std::string_view("Comment Area").size(), "typed note"));
  // Recorded in the note store, the page not written for it.
  ASSERT_TRUE(WaitFor([&] { return Count(watch->Err(), "notes recorded: " + page.string()) == 1; }))
      << watch->Err();
  EXPECT_EQ(Count(watch->Err(), "written: "), 1u);
  const CliRun stored = sandbox.Run({"notes"});
  EXPECT_EQ(stored.status, 0) << stored.err;
  EXPECT_NE(stored.out.find("https://www.debian.org/\ttyped note\t"), std::string::npos)
      << stored.out;

  // A bookmark added: in the page, the note kept.
  const std::string added = "https://added.example/after-start";
  ReplaceByRenaming(profile / "Bookmarks", WithBookmark(original, "Added", added));
  EXPECT_TRUE(WaitFor([&] { return Holds(page, added); })) << watch->Err();
  EXPECT_TRUE(Holds(page, "<!--FROM-->typed note<!--END-->"));
  EXPECT_TRUE(WaitFor([&] { return Count(watch->Err(), "written: ") == 2; }));

  const CliRun stopped = watch->Stop(SIGTERM);
  EXPECT_EQ(stopped.status, 0);
  EXPECT_EQ(Count(stopped.err, "marlgate-cli: "), 0u) << stopped.err;
  EXPECT_NE(stopped.err.find("(Bookmarks changed, "), std::string::npos) << stopped.err;
  EXPECT_TRUE(Holds(page, added));
}

class Places {
 public:
  explicit Places(const fs::path& file) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("no database");
    // As in the running browser: changes stay in the log for now.
    Exec("PRAGMA wal_autocheckpoint = 0;");
  }
  ~Places() { sqlite3_close(db_); }
  Places(const Places&) = delete;
  Places& operator=(const Places&) = delete;
  void Exec(const std::string& sql) {
    char* error = nullptr;
    const int result = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    if (result != SQLITE_OK) throw std::runtime_error(message);
  }

 private:
  sqlite3* db_ = nullptr;
};

TEST(CliWatch, KeepsAPageCurrentWhileFirefoxWritesItsLog) {
  const CliSandbox sandbox;
  const fs::path profile = sandbox.path() / "profile", page = sandbox.path() / "page.html";
  fs::create_directory(profile);
  fs::copy_file(Fixture("browsers/firefox/quit/places.sqlite"), profile / "places.sqlite");
  WriteBytes(page, kMarkedPage);
  Places places(profile / "places.sqlite");

  auto watch = sandbox.Start({"watch", "--firefox", (profile / "places.sqlite").string(),
                              "--to-page", page.string(), "--settle", kSettle});
  ASSERT_TRUE(WaitFor([&] { return Count(watch->Err(), "written: ") == 1; })) << watch->Err();
  ASSERT_TRUE(Holds(page, "Get Help"));
  const auto written = VersionOf(page);

  // A page visit: the log grows, the bookmarks stay as they were.
  places.Exec(
      "UPDATE moz_places SET visit_count = visit_count + 1, last_visit_date = 1734000000000000 "
      "WHERE id = 1;"
      "INSERT INTO moz_historyvisits (from_visit, place_id, visit_date, visit_type, session) "
      "VALUES (0, 1, 1734000000000000, 1, 0);");
  ASSERT_TRUE(fs::file_size(profile / "places.sqlite-wal") > 0);
  ASSERT_TRUE(WaitFor([&] { return Count(watch->Err(), "unchanged: " + page.string()) == 1; }))
      << watch->Err();
  EXPECT_EQ(VersionOf(page), written);

  // A bookmark renamed: in the page.
  places.Exec("UPDATE moz_bookmarks SET title = 'Help, renamed' WHERE title = 'Get Help';");
  EXPECT_TRUE(WaitFor([&] { return Holds(page, "Help, renamed"); })) << watch->Err();
  EXPECT_TRUE(WaitFor([&] { return Count(watch->Err(), "written: ") == 2; }));

  const CliRun stopped = watch->Stop(SIGTERM);
  EXPECT_EQ(stopped.status, 0);
  EXPECT_EQ(Count(stopped.err, "marlgate-cli: "), 0u) << stopped.err;
  EXPECT_NE(stopped.err.find("(places.sqlite-wal changed, "), std::string::npos) << stopped.err;
}

// A Favorites folder: a shortcut saved into a folder made after the start,
// two levels down.
TEST(CliWatch, SeesShortcutsInFoldersMadeWhileItRuns) {
  const CliSandbox sandbox;
  const fs::path favorites = sandbox.path() / "Favorites", site = sandbox.path() / "site";
  fs::copy(Fixture("favorites/forms/Favorites"), favorites, fs::copy_options::recursive);
  fs::create_directory(site);

  auto watch = sandbox.Start({"watch", "--favorites", favorites.string(), "--to-directory",
                              site.string(), "--settle", kSettle});
  ASSERT_TRUE(WaitFor([&] { return Count(watch->Err(), "written: ") == 1; })) << watch->Err();
  fs::create_directories(favorites / "New folder" / "Deeper");
  ASSERT_TRUE(WaitFor([&] { return fs::exists(site / "New folder.html"); })) << watch->Err();
  // Only a watch on the new folder below sees this one.
  WriteBytes(favorites / "New folder" / "Deeper" / "Saved later.url",
             "[InternetShortcut]\r\nURL=https://saved-later.example/\r\n");
  EXPECT_TRUE(WaitFor([&] {
    return Holds(site / "New folder.html", "https://saved-later.example/");
  })) << watch->Err();
  EXPECT_EQ(watch->Stop(SIGINT).status, 0);
}

// The first page in the folder (in byte order of name) that holds the text.
std::optional<fs::path> PageHolding(const fs::path& folder, std::string_view text) {
  std::vector<fs::path> pages;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) pages.push_back(entry.path());
  std::sort(pages.begin(), pages.end());
  for (const fs::path& page : pages)
    if (Holds(page, text)) return page;
  return std::nullopt;
}

// More folders than the user may watch: the folders left unwatched are
// told once, with the reason, those found at once in one line (a large tree
// past the limit would otherwise give a line for each folder), and the
// watch goes on with the others.
TEST(CliWatch, TellsOnceOfEachFolderItCanNotWatchAndWatchesTheRest) {
  if (!FolderWatchesCanBeLimited()) GTEST_SKIP() << "no user namespaces here";
  const CliSandbox sandbox;
  const fs::path favorites = sandbox.path() / "Favorites", site = sandbox.path() / "site";
  // Three folders below the top one.
  fs::copy(Fixture("favorites/forms/Favorites"), favorites, fs::copy_options::recursive);
  fs::create_directory(site);

  // The folder that holds the Favorites, the Favorites, one folder below:
  // two folders below and the target folder are not watched.
  auto watch = sandbox.Start({"watch", "--favorites", favorites.string(), "--to-directory",
                              site.string(), "--settle", kSettle},
                             WatchLimits{.folders = 3});
  ASSERT_TRUE(WaitFor([&] { return Count(watch->Err(), "written: ") == 1; })) << watch->Err();
  const std::string limit =
      ": the limit of folders a user may watch is reached (fs.inotify.max_user_watches); ";
  const std::string several = " and 2 more folders" + limit + "changes in them are not seen\n";
  EXPECT_EQ(Count(watch->Err(), "marlgate-cli: can not watch "), 1u) << watch->Err();
  EXPECT_EQ(Count(watch->Err(), several), 1u) << watch->Err();

  // A folder made later past the limit, on a line of its own.
  fs::create_directory(favorites / "Made later");
  EXPECT_TRUE(WaitFor([&] {
    return Count(watch->Err(), "marlgate-cli: can not watch " +
                                   (favorites / "Made later").string() + limit +
                                   "changes in it are not seen\n") == 1;
  })) << watch->Err();
  WriteBytes(favorites / "Saved later.url",
             "[InternetShortcut]\r\nURL=https://saved-later.example/\r\n");
  EXPECT_TRUE(WaitFor([&] {
    return PageHolding(site, "https://saved-later.example/").has_value();
  })) << watch->Err();
  // The target folder is tried again every second, and not told again.
  EXPECT_FALSE(WaitFor([&] { return Count(watch->Err(), "can not watch ") > 2; }, 2500ms))
      << watch->Err();
  EXPECT_EQ(watch->Stop(SIGTERM).status, 0);
}

// A note typed into a page of a directory target is recorded, the page not
// rewritten for it, also where the pages are in a folder inside the watched
// Favorites or carry the definition's own extension.
TEST(CliWatch, RecordsNotesTypedIntoAnyPageOfADirectoryTarget) {
  struct Case {
    const char* what;
    const char* site;  // below the sandbox
    std::vector<std::string> definition;
  };
  const Case cases[] = {
      {"pages in a folder inside the Favorites", "Favorites/site", {}},
      {"Markdown pages", "site", {"--definition", "Markdown"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CliSandbox sandbox;
    const fs::path favorites = sandbox.path() / "Favorites", site = sandbox.path() / c.site;
    fs::copy(Fixture("favorites/forms/Favorites"), favorites, fs::copy_options::recursive);
    fs::create_directories(site);
    std::vector<std::string> args = {"watch",          "--favorites", favorites.string(),
                                     "--to-directory", site.string(), "--settle",
                                     kSettle};
    args.insert(args.end(), c.definition.begin(), c.definition.end());
    auto watch = sandbox.Start(args);
    ASSERT_TRUE(WaitFor([&] { return Count(watch->Err(), "written: ") == 1; })) << watch->Err();

    const std::optional<fs::path> page = PageHolding(site, "<!--FROM-->");
    ASSERT_TRUE(page) << watch->Err();
    std::string typed = ReadBytes(*page);
    const std::size_t from = typed.find("<!--FROM-->") + std::string_view("<!--FROM-->").size();
    typed.replace(from, typed.find("<!--END-->", from) - from, "typed note");
    WriteBytes(*page, typed);
    EXPECT_TRUE(WaitFor([&] {
      return Count(watch->Err(), "notes recorded: " + page->string()) == 1;
    })) << watch->Err();
    const CliRun stopped = watch->Stop(SIGTERM);
    EXPECT_EQ(stopped.status, 0);
    // Its own pages were no change of the source.
    EXPECT_EQ(Count(stopped.err, "written: "), 1u) << stopped.err;
    EXPECT_EQ(Count(stopped.err, "unchanged: "), 0u) << stopped.err;
    const CliRun stored = sandbox.Run({"notes"});
    EXPECT_NE(stored.out.find("\ttyped note\t"), std::string::npos) << stored.out;
  }
}

// The system gives no watch at all (the user's limit of inotify instances
// reached): said in the program's words rather than the kernel's ("Too many
// open files"), and it ends with status 1.
TEST(CliWatch, SaysSoWhenTheSystemGivesItNoWatch) {
  if (!FolderWatchesCanBeLimited()) GTEST_SKIP() << "no user namespaces here";
  const CliSandbox sandbox;
  const fs::path page = sandbox.path() / "page.html";
  WriteBytes(page, kMarkedPage);
  auto watch = sandbox.Start({"watch", "--netscape", FirefoxExport(), "--to-page", page.string()},
                             WatchLimits{.watches = 0});
  const CliRun ended = watch->Wait();
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.err,
            "marlgate-cli: can not watch for changes: the limit of inotify instances a user may "
            "open (fs.inotify.max_user_instances) or of files a process may open is reached\n");
  EXPECT_EQ(ReadBytes(page), kMarkedPage);
}

// A folder of the user's home linked into the Favorites is read through
// the link, and so watched through it.
TEST(CliWatch, SeesShortcutsInAFolderLinkedIntoTheFavorites) {
  const CliSandbox sandbox;
  const fs::path favorites = sandbox.path() / "Favorites", site = sandbox.path() / "site",
                 linked = sandbox.Home() / "Work links";
  fs::copy(Fixture("favorites/forms/Favorites"), favorites, fs::copy_options::recursive);
  fs::create_directories(linked);
  fs::create_directory_symlink(linked, favorites / "Work");
  fs::create_directory(site);

  auto watch = sandbox.Start({"watch", "--favorites", favorites.string(), "--to-directory",
                              site.string(), "--settle", kSettle});
  ASSERT_TRUE(WaitFor([&] { return Count(watch->Err(), "written: ") == 1; })) << watch->Err();
  WriteBytes(linked / "Saved later.url",
             "[InternetShortcut]\r\nURL=https://saved-later.example/\r\n");
  EXPECT_TRUE(WaitFor([&] {
    return PageHolding(site, "https://saved-later.example/").has_value();
  })) << watch->Err();
  EXPECT_EQ(watch->Stop(SIGTERM).status, 0);
}

TEST(CliWatch, NeedsAFileTarget) {
  const CliSandbox sandbox;
  const CliRun run = sandbox.Run({"watch", "--netscape", FirefoxExport()});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("watch needs a page or a folder to keep current"), std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace marlgate::test
