// The Firefox reader against what firefox-esr itself wrote: the tree read
// from places.sqlite equals node for node the tree the Navigator reader
// builds from the browser's own export of the same profile.
#include "sources/firefox.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "core/constants.h"
#include "sources/navigator.h"
#include "sources/private_copy.h"
#include "support/scoped_env.h"
#include "support/test_support.h"

namespace marlgate {
namespace {

namespace fs = std::filesystem;
using test::DumpSelector;
using test::DumpTree;
using test::Fixture;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Every file of a folder with its bytes.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    files[entry.path().filename().string()] = ReadBytes(entry.path());
  return files;
}

class FirefoxTest : public testing::Test {
 protected:
  void SetUp() override {
    recorder.Attach(state);
    // The private copies land here, so the test sees them go.
    fs::create_directory(tmp.path() / "tmp");
    tmpdir.emplace("TMPDIR", tmp.File("tmp"));
  }

  // A profile folder holding a copy of a fixture folder's files.
  fs::path Profile(const std::string& fixture) {
    const fs::path profile = tmp.path() / "profile";
    fs::remove_all(profile);
    fs::create_directory(profile);
    for (const auto& entry : fs::directory_iterator(Fixture(fixture)))
      fs::copy_file(entry.path(), profile / entry.path().filename());
    return profile;
  }
  std::string ExportTree() {
    State other;
    ReadNavigatorFile(other, Fixture("browsers/firefox/bookmarks.html"));
    exportSelector = DumpSelector(other);
    return DumpTree(other);
  }
  bool NoPrivateCopyLeft() const { return fs::is_empty(tmp.path() / "tmp"); }

  State state;
  test::Recorder recorder;
  TempDir tmp;
  std::optional<test::ScopedEnv> tmpdir;
  std::string exportSelector;
};

TEST_F(FirefoxTest, GivesTheTreeOfTheBrowsersOwnExport) {
  const std::string expected = ExportTree();
  // Not a pair of empty trees: the filled folders, the two roots the export
  // writes as folders, what it writes for a place: query, never the mobile
  // bookmarks.
  for (const char* part :
       {"  Reise &amp; Küche <_Reise &amp; Küche>\n",
        "      東京の天気 <http://weather.example.jp/tokyo>",
        "Tom &amp; Jerry &lt;Classic&gt; &quot;Cartoons&quot; &#39;quoted&#39; "
        "<http://tv.example.com/show?a=1&amp;b=2>",
        "  Most Visited <place:sort=8&amp;maxResults=10>", "  Misc <_Misc (1)>\n",
        "  Bookmarks Toolbar <_Bookmarks Toolbar>\n", "  Other Bookmarks <_Other Bookmarks>\n"})
    EXPECT_NE(expected.find(part), std::string::npos) << part;
  EXPECT_EQ(expected.find("mobile.example.org"), std::string::npos);

  // After the clean quit, and copied while the browser still ran (the
  // bookmarks then only in the write-ahead log).
  for (const char* fixture : {"browsers/firefox/quit", "browsers/firefox/running"}) {
    SCOPED_TRACE(fixture);
    const fs::path profile = Profile(fixture);
    const auto before = Contents(profile);
    recorder = {};
    recorder.Attach(state);
    ReadFirefoxPlaces(state, (profile / "places.sqlite").string());
    EXPECT_EQ(DumpTree(state), expected);
    EXPECT_EQ(DumpSelector(state), exportSelector);
    EXPECT_TRUE(recorder.errors.empty());
    ASSERT_GE(recorder.statuses.size(), 2u);
    EXPECT_EQ(recorder.statuses.back(), kStatusReadingComplete);
    EXPECT_EQ(recorder.statuses[recorder.statuses.size() - 2], "[Reading Bookmark] Other nested");
    EXPECT_EQ(recorder.busyChanges, (std::vector<bool>{true, false}));
    // Nothing in the profile changed, nothing was added beside it (no -shm).
    EXPECT_EQ(Contents(profile), before);
    EXPECT_TRUE(NoPrivateCopyLeft());
  }
}

// Firefox holds its database with an exclusive lock while it runs; a write
// of another program still under way does not show either.
TEST_F(FirefoxTest, ReadsTheCommittedStateOfALockedDatabase) {
  const fs::path profile = Profile("browsers/firefox/quit");
  const std::string places = (profile / "places.sqlite").string();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(places.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; "
                         "UPDATE moz_bookmarks SET title = 'uncommitted';",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  const auto before = Contents(profile);
  ReadFirefoxPlaces(state, places);
  EXPECT_EQ(DumpTree(state), ExportTree());
  EXPECT_TRUE(recorder.errors.empty());
  EXPECT_EQ(Contents(profile), before);
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// A watch reads a profile again at every write of its log (each page visit
// writes it): while the database itself stays the version copied last, only
// the log is copied again, and the read still sees every committed change.
TEST_F(FirefoxTest, AReusedCopyTakesOnlyTheLogAgainWhileTheDatabaseStays) {
  const fs::path profile = Profile("browsers/firefox/quit");
  const std::string places = (profile / "places.sqlite").string();
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(places.c_str(), &writer), SQLITE_OK);
  // The log is not folded into the database behind the test's back.
  ASSERT_EQ(sqlite3_exec(writer, "PRAGMA wal_autocheckpoint = 0;", nullptr, nullptr, nullptr),
            SQLITE_OK);
  const auto exec = [&](const char* sql) {
    ASSERT_EQ(sqlite3_exec(writer, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    // Past the clock tick the copy waits out after a write.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  };
  {
    CopyReuse reuse;
    const auto copyOfDatabase = [&] {
      std::vector<fs::path> folders;
      for (const auto& entry : fs::directory_iterator(tmp.path() / "tmp"))
        folders.push_back(entry.path());
      EXPECT_EQ(folders.size(), 1u);  // one folder, kept from read to read
      return folders.empty() ? FileStamp{} : StampOfFile(folders[0] / "places.sqlite");
    };
    const auto readTitles = [&] {
      ReadFirefoxPlaces(state, places);
      EXPECT_TRUE(recorder.errors.empty());
      return DumpTree(state);
    };

    ASSERT_EQ(readTitles(), ExportTree());
    const FileStamp firstCopy = copyOfDatabase();
    exec("UPDATE moz_bookmarks SET title = 'Renamed in the log' WHERE title = 'Get Help';");
    EXPECT_NE(readTitles().find("Renamed in the log"), std::string::npos);
    EXPECT_EQ(copyOfDatabase(), firstCopy);

    // The log folded into the database: the database is copied again.
    exec("PRAGMA wal_checkpoint(TRUNCATE);");
    exec("UPDATE moz_bookmarks SET title = 'Renamed twice' WHERE title = 'Renamed in the log';");
    EXPECT_NE(readTitles().find("Renamed twice"), std::string::npos);
    EXPECT_FALSE(copyOfDatabase() == firstCopy);
  }
  sqlite3_close(writer);
  EXPECT_TRUE(NoPrivateCopyLeft());
}

// A profile copied from a machine whose clock runs ahead: its times lie in
// the future, which must not read as a write under way.
TEST_F(FirefoxTest, ReadsAProfileDatedInTheFuture) {
  const fs::path profile = Profile("browsers/firefox/quit");
  const std::string places = (profile / "places.sqlite").string();
  fs::last_write_time(places, fs::file_time_type::clock::now() + std::chrono::hours(24));
  ReadFirefoxPlaces(state, places);
  EXPECT_TRUE(recorder.errors.empty()) << recorder.errors.front();
  EXPECT_EQ(DumpTree(state), ExportTree());
}

void Exec(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
  sqlite3_free(error);
  sqlite3_close(db);
}

TEST_F(FirefoxTest, AnUnreadableDatabaseIsOneErrorAndAnEmptyTree) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;  // none: no file at all
    const char* reason;
  };
  const std::string real = ReadBytes(Fixture("browsers/firefox/quit/places.sqlite"));
  const Case cases[] = {
      {"missing", nullptr, "The file does not exist."},
      {"not a database", [](const std::string& p) { WriteBytes(p, "<html>bookmarks</html>\n"); },
       "The file is not an SQLite database."},
      {"cut off", [&](const std::string& p) { WriteBytes(p, real.substr(0, real.size() / 3)); },
       "The database is damaged."},
      {"damaged inside",
       [&](const std::string& p) {
         std::string bytes = real;
         for (std::size_t i = 4096; i < bytes.size(); i += 97) bytes[i] = '\x5a';
         WriteBytes(p, bytes);
       },
       "The database is damaged."},
      {"another program's database",
       [](const std::string& p) { Exec(p, "CREATE TABLE notes (id INTEGER, text TEXT);"); },
       "The database holds no Firefox bookmarks."},
      {"empty file", [](const std::string& p) { WriteBytes(p, ""); },
       "The database holds no Firefox bookmarks."},
      {"a folder", [](const std::string& p) { fs::create_directory(p); }, "It is not a file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path profile = tmp.path() / "profile";
    fs::remove_all(profile);
    fs::create_directory(profile);
    const std::string path = (profile / "places.sqlite").string();
    if (c.make) c.make(path);
    const bool isFile = fs::is_regular_file(path);
    const std::string before = isFile ? ReadBytes(path) : "";
    recorder = {};
    recorder.Attach(state);
    ReadFirefoxPlaces(state, path);
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_EQ(recorder.errors[0].rfind(std::string(kMsgCanNotOpen) + path + "\n", 0), 0u)
        << recorder.errors[0];
    EXPECT_NE(recorder.errors[0].find(c.reason), std::string::npos) << recorder.errors[0];
    EXPECT_EQ(DumpTree(state), "\\ <_top>\n");
    EXPECT_NE(state.status, kStatusReadingComplete);
    EXPECT_FALSE(state.busy);
    if (isFile) {
      EXPECT_EQ(ReadBytes(path), before);
    }
    EXPECT_EQ(fs::is_directory(profile) ? std::distance(fs::directory_iterator(profile), {}) : 0,
              c.make ? 1 : 0);
    EXPECT_TRUE(NoPrivateCopyLeft());
  }
}

TEST_F(FirefoxTest, AFileWithoutReadAccessIsReported) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const fs::path profile = Profile("browsers/firefox/quit");
  const std::string path = (profile / "places.sqlite").string();
  fs::permissions(path, fs::perms::none);
  ReadFirefoxPlaces(state, path);
  ASSERT_EQ(recorder.errors.size(), 1u);
  EXPECT_NE(recorder.errors[0].find("Permission denied"), std::string::npos);
  EXPECT_EQ(DumpTree(state), "\\ <_top>\n");
}

// A hostile database: folders nested far deeper than any stack would
// allow a recursion, and a row whose parent chain loops.
TEST_F(FirefoxTest, DeepAndLoopingFoldersDoNotExhaustTheReader) {
  const std::string path = tmp.File("places.sqlite");
  constexpr int kDepth = 100000;
  std::string sql =
      "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT);"
      "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER, parent "
      "INTEGER, position INTEGER, title TEXT, guid TEXT);"
      "INSERT INTO moz_bookmarks VALUES (1, 2, NULL, 0, 0, '', 'root________');"
      "INSERT INTO moz_bookmarks VALUES (2, 2, NULL, 1, 0, 'menu', 'menu________');"
      "INSERT INTO moz_places VALUES (1, 'https://deep.example/');"
      "WITH RECURSIVE n(i) AS (SELECT 3 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(kDepth + 2) +
      ") INSERT INTO moz_bookmarks SELECT i, 2, NULL, i - 1, 0, 'f' || i, 'g' || i FROM n;"
      "INSERT INTO moz_bookmarks VALUES (" +
      std::to_string(kDepth + 3) + ", 1, 1, " + std::to_string(kDepth + 2) +
      ", 0, 'Deep', 'deeplink')";
  Exec(path, sql);
  // Two folders that are each other's parent, out of reach of the menu.
  Exec(path,
       "INSERT INTO moz_bookmarks VALUES (900001, 2, NULL, 900002, 0, 'a', 'loopa');"
       "INSERT INTO moz_bookmarks VALUES (900002, 2, NULL, 900001, 0, 'b', 'loopb');");
  ReadFirefoxPlaces(state, path);
  EXPECT_TRUE(recorder.errors.empty());
  EXPECT_EQ(state.tree.Count(), std::size_t{kDepth} + 2);
  EXPECT_TRUE(state.tree.Item("https://deep.example/"));
}

// The export writes an address's non-ASCII bytes percent-encoded: a page
// made from the profile and one made from its export hold the same address.
TEST_F(FirefoxTest, AddressesAsTheExportWritesThem) {
  const std::string path = tmp.File("places.sqlite");
  Exec(path,
       "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT);"
       "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER, parent "
       "INTEGER, position INTEGER, title TEXT, guid TEXT);"
       "INSERT INTO moz_bookmarks VALUES (1, 2, NULL, 0, 0, '', 'root________');"
       "INSERT INTO moz_bookmarks VALUES (2, 2, NULL, 1, 0, 'menu', 'menu________');"
       "INSERT INTO moz_places VALUES (1, 'https://ja.example/wiki/東京?q=a&b=Ä');"
       "INSERT INTO moz_bookmarks VALUES (3, 1, 1, 2, 0, '東京', 'tokyolink');");
  ReadFirefoxPlaces(state, path);
  EXPECT_TRUE(recorder.errors.empty());
  EXPECT_TRUE(state.tree.Item("https://ja.example/wiki/%E6%9D%B1%E4%BA%AC?q=a&amp;b=%C3%84"));
}

// A read that was killed outright (SIGKILL, a crash) left its private copy,
// the whole history of the profile: the next copy made removes the copies
// of this user's processes that are gone, and only those.
TEST_F(FirefoxTest, TheNextReadRemovesTheCopiesOfKilledReads) {
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  const fs::path root = tmp.path() / "tmp";
  const auto folder = [&root](const std::string& name) {
    fs::create_directory(root / name);
    WriteBytes(root / name / "places.sqlite", "a copy");
    return root / name;
  };
  const std::string dead = "marlgate-snapshot-" + std::to_string(gone) + "-";
  const fs::path killed = folder(dead + "Ab12Cd");
  const fs::path running = folder("marlgate-snapshot-" + std::to_string(::getpid()) + "-Ef34Gh");
  const fs::path oldUnnamed = folder("marlgate-snapshot-Ij56Kl");
  fs::last_write_time(oldUnnamed, fs::file_time_type::clock::now() - std::chrono::hours(48));
  const fs::path recentUnnamed = folder("marlgate-snapshot-Mn78Op");
  // A gone process's id with no dash behind it names no process: a recent
  // unnamed folder.
  const fs::path idAtTheEnd = folder("marlgate-snapshot-" + std::to_string(gone));
  const fs::path notAFolder = root / (dead + "file");
  WriteBytes(notAFolder, "");
  const fs::path othersName = folder("another-program-" + std::to_string(gone) + "-Qr90St");
  std::optional<fs::path> strangers;
  if (::geteuid() == 0) {
    strangers = folder(dead + "Uv12Wx");
    ASSERT_EQ(::chown(strangers->c_str(), 65534, 65534), 0);
  }

  ReadFirefoxPlaces(state, (Profile("browsers/firefox/quit") / "places.sqlite").string());
  EXPECT_TRUE(recorder.errors.empty());
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_FALSE(fs::exists(oldUnnamed));
  for (const fs::path& kept : {running, recentUnnamed, idAtTheEnd, notAFolder, othersName})
    EXPECT_TRUE(fs::exists(kept)) << kept;
  if (strangers) {
    EXPECT_TRUE(fs::exists(*strangers));
  }
}

// The running browser's bookmarks are in the write-ahead log (125 frames of
// 4 KiB, several transactions). SQLite drops a failing frame and every one
// behind it: right for a frame cut off at the end, a silent loss for a
// damaged one in the middle (4 of 54 nodes read, and "Reading Complete.").
TEST_F(FirefoxTest, ADamagedWriteAheadLogIsRefusedAndACutOffOneRead) {
  constexpr std::size_t kLogHeader = 32, kFrame = 24 + 4096;
  const std::string expected = ExportTree();
  const std::string log = ReadBytes(Fixture("browsers/firefox/running/places.sqlite-wal"));
  const auto damaged = [&log](std::size_t at) {
    std::string bytes = log;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
    return bytes;
  };
  // An earlier log's frame left behind: the last frame with other salts.
  std::string earlier = log.substr(log.size() - kFrame);
  earlier[8] = static_cast<char>(earlier[8] ^ 1);
  struct Case {
    const char* name;
    std::string log;
    bool refused;
  };
  const Case cases[] = {
      {"a page of a frame in the middle", damaged(kLogHeader + 20 * kFrame + 24 + 100), true},
      {"the salt of a frame in the middle", damaged(kLogHeader + 30 * kFrame + 9), true},
      {"the header, with frames behind it", damaged(12), true},
      {"the last frame cut off", log.substr(0, log.size() - kFrame / 2), false},
      {"an earlier log's frame behind the frames", log + earlier, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path profile = Profile("browsers/firefox/running");
    WriteBytes(profile / "places.sqlite-wal", c.log);
    recorder = {};
    recorder.Attach(state);
    const std::string places = (profile / "places.sqlite").string();
    ReadFirefoxPlaces(state, places);
    if (c.refused) {
      EXPECT_EQ(recorder.errors, std::vector<std::string>{std::string(kMsgCanNotOpen) + places +
                                                          "\n" + std::string(kMsgLogDamaged)});
      EXPECT_EQ(DumpTree(state), "\\ <_top>\n");
    } else {
      EXPECT_TRUE(recorder.errors.empty());
      EXPECT_EQ(DumpTree(state), expected);
    }
    EXPECT_TRUE(NoPrivateCopyLeft());
  }
}

}  // namespace
}  // namespace marlgate
