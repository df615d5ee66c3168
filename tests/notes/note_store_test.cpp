// The note store's own faults: a page is always written, whatever the store.
#include "notes/note_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "../targets/target_test_support.h"
#include "core/constants.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_support.h"
#include "targets/link_area.h"

namespace marlgate {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::WriteBytes;

class NoteStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    recorder.Attach(state);
    test::TreeBuilder tree(state);
    tree.Link("http://u.example/", "U");
    tree.Finish();
    page = dir.File("page.html");
    WriteBytes(page, std::string(kLinkAreaStart) + "\r\n" + std::string(kLinkAreaEnd) + "\r\n");
    state.notesStorePath = DefaultNoteStorePath();
  }
  mode_t Mode(const std::string& path) const {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
  }
  bool PageWritten() const {
    return ReadBytes(page).find("http://u.example/") != std::string::npos;
  }

  test::TempDir dir;
  test::ScopedEnv data{"XDG_DATA_HOME", dir.File("data")};
  State state;
  test::Recorder recorder;
  std::string page;
};

// The damaged files as they lie in the store's folder, by name.
std::map<std::string, std::string> FilesIn(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    files[entry.path().filename().string()] = ReadBytes(entry.path().string());
  return files;
}

std::string DamagedStoreBytes() {
  std::string garbage(8192, '\x5A');
  garbage.replace(0, 16, std::string("SQLite format 3\0", 16));
  return garbage;
}

TEST_F(NoteStoreTest, LivesInTheDataFolderForTheUserAloneInWalMode) {
  EXPECT_EQ(state.notesStorePath, dir.File("data") + "/marlgate/notes.sqlite");
  WriteLinkArea(state, page, true);
  test::TypeCommentInFile(page, "http://u.example/", "kept");
  WriteLinkArea(state, page, true);
  EXPECT_EQ(Mode(dir.File("data") + "/marlgate"), 0700u);
  EXPECT_EQ(Mode(state.notesStorePath), 0600u);
  std::string problem;
  auto store = NoteStore::Open(state.notesStorePath, problem);
  ASSERT_TRUE(store) << problem;
  const auto found = store->Find("HTTP://U.EXAMPLE/");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->note, "kept");
  EXPECT_EQ(found->page, fs::weakly_canonical(page).string());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(state.notesStorePath.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* mode = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &mode, nullptr);
  ASSERT_EQ(sqlite3_step(mode), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal");
  sqlite3_finalize(mode);
  sqlite3_close(db);
  EXPECT_TRUE(recorder.errors.empty());
  EXPECT_TRUE(recorder.notices.empty());
}

TEST_F(NoteStoreTest, ADamagedStoreIsMovedAsideWithItsLogAndANewOneMade) {
  fs::create_directories(dir.File("data") + "/marlgate");
  WriteBytes(state.notesStorePath, DamagedStoreBytes());
  WriteBytes(state.notesStorePath + "-wal", "not a log");
  WriteLinkArea(state, page, true);
  EXPECT_TRUE(PageWritten());
  ASSERT_EQ(recorder.notices.size(), 1u);
  EXPECT_NE(recorder.notices[0].find("notes.sqlite.damaged-"), std::string::npos);
  std::size_t aside = 0, log = 0;
  for (const auto& entry : fs::directory_iterator(dir.File("data") + "/marlgate")) {
    const std::string name = entry.path().filename().string();
    aside += name.starts_with("notes.sqlite.damaged-") && !name.ends_with("-wal") &&
             !name.ends_with("-shm");
    log += name.starts_with("notes.sqlite.damaged-") && name.ends_with("-wal");
  }
  EXPECT_EQ(aside, 1u);
  EXPECT_EQ(log, 1u);
  std::string problem;
  EXPECT_TRUE(NoteStore::Open(state.notesStorePath, problem)) << problem;
}

// A damaged store whose log cannot follow it aside (the log's new name is
// too long for the file system while the store's is not) stays where it is,
// log and all, and is reported: a new store beside the old log would take
// the log over. The page is written all the same.
TEST_F(NoteStoreTest, ADamagedStoreThatCannotBeMovedAsideWholeIsLeftAndReported) {
  const std::string folder = dir.File("data") + "/marlgate";
  fs::create_directories(folder);
  // Aside, the store's name grows by ".damaged-DATE" (26 bytes), the log's
  // by 30: only the log's passes the 255 bytes a name may have.
  state.notesStorePath = folder + "/" + std::string(228, 'n');
  WriteBytes(state.notesStorePath, DamagedStoreBytes());
  WriteBytes(state.notesStorePath + "-wal", "not a log");
  WriteLinkArea(state, page, true);
  EXPECT_TRUE(PageWritten());
  EXPECT_EQ(ReadBytes(state.notesStorePath), DamagedStoreBytes());
  EXPECT_EQ(ReadBytes(state.notesStorePath + "-wal"), "not a log");
  for (const auto& [name, bytes] : FilesIn(folder))
    EXPECT_EQ(name.find(".damaged-"), std::string::npos) << name;
  ASSERT_EQ(recorder.notices.size(), 1u);
  EXPECT_TRUE(recorder.notices[0].starts_with(kMsgNoteStoreUnusable)) << recorder.notices[0];
  EXPECT_NE(recorder.notices[0].find(state.notesStorePath), std::string::npos);
}

// A damaged store is never moved over one moved aside before, even within
// the same second.
TEST_F(NoteStoreTest, ADamagedStoreIsNotMovedOverAnEarlierOne) {
  const std::string folder = dir.File("data") + "/marlgate";
  fs::create_directories(folder);
  const std::time_t now = std::time(nullptr);
  for (std::time_t second = now; second < now + 5; ++second) {
    std::tm local{};
    localtime_r(&second, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d-%H%M%S", &local);
    WriteBytes(state.notesStorePath + ".damaged-" + date, "an earlier damaged store");
  }
  WriteBytes(state.notesStorePath, DamagedStoreBytes());
  WriteLinkArea(state, page, true);
  EXPECT_TRUE(PageWritten());
  std::size_t earlier = 0, latest = 0;
  for (const auto& [name, bytes] : FilesIn(folder)) {
    earlier += bytes == "an earlier damaged store";
    latest += name.starts_with("notes.sqlite.damaged-") && bytes == DamagedStoreBytes();
  }
  EXPECT_EQ(earlier, 5u);
  EXPECT_EQ(latest, 1u);
  ASSERT_EQ(recorder.notices.size(), 1u);
  EXPECT_NE(recorder.notices[0].find("notes.sqlite.damaged-"), std::string::npos);
}

// A store that cannot be made or written never costs a page write; it is
// told once, not once per page.
TEST_F(NoteStoreTest, AStoreThatCannotBeUsedIsToldOnceAndThePagesAreWritten) {
  WriteBytes(dir.File("file"), "a file where the folder would be");
  state.notesStorePath = dir.File("file") + "/marlgate/notes.sqlite";
  WriteLinkArea(state, page, true);
  WriteLinkArea(state, page, true);
  EXPECT_TRUE(PageWritten());
  EXPECT_TRUE(recorder.errors.empty());
  ASSERT_EQ(recorder.notices.size(), 1u);
  EXPECT_TRUE(recorder.notices[0].starts_with(kMsgNoteStoreUnusable));
}

// A second run holding the store is waited for, then reported; the page
// is written all the same.
TEST_F(NoteStoreTest, AStoreHeldByAnotherRunIsWaitedForThenReported) {
  WriteLinkArea(state, page, true);
  test::TypeCommentInFile(page, "http://u.example/", "changed");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(state.notesStorePath.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  WriteLinkArea(state, page, true);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_NE(ReadBytes(page).find("<!--FROM-->changed<!--END-->"), std::string::npos);
  ASSERT_EQ(recorder.notices.size(), 1u);
  EXPECT_NE(recorder.notices[0].find("locked"), std::string::npos) << recorder.notices[0];
}

TEST_F(NoteStoreTest, ListsForgetsAndFindsOrphans) {
  std::string problem;
  auto store = NoteStore::Open(state.notesStorePath, problem);
  ASSERT_TRUE(store) << problem;
  EXPECT_TRUE(store->RecordWrittenPage("/p.html", 1,
                                       {{"http://a/", "note a"}, {"http://b/", "Comment Area"}}));
  EXPECT_TRUE(store->RecordWrittenPage("/p.html", 1, {}));  // same digest: nothing
  EXPECT_EQ(store->List(false).size(), 1u);
  EXPECT_TRUE(store->List(true).empty());
  EXPECT_TRUE(store->RecordWrittenPage("/p.html", 2, {{"http://b/", "note b"}}));
  ASSERT_EQ(store->List(true).size(), 1u);
  EXPECT_EQ(store->List(true)[0].address, "http://a/");
  EXPECT_EQ(store->ForgetOrphans(), 1u);
  EXPECT_TRUE(store->Forget("HTTP://B/"));
  EXPECT_FALSE(store->Forget("http://b/"));
  EXPECT_TRUE(store->List(false).empty());
}

// A store made before pages kept the digest of their links opens as it is,
// keeps its notes and gives them to a page, and records into its new column.
TEST_F(NoteStoreTest, AStoreOfTheFirstSchemaKeepsItsNotes) {
  fs::create_directories(dir.File("data") + "/marlgate");
  fs::copy_file(test::Fixture("notes/first-schema/notes.sqlite"), state.notesStorePath);
  State other;
  test::Recorder told;
  told.Attach(other);
  other.notesStorePath = state.notesStorePath;
  test::TreeBuilder tree(other);
  tree.Link("https://first.example.org/", "First");
  tree.Link("http://weather.example.jp/tokyo", "Weather");
  tree.Link("http://tv.example.com/show?a=1&b=2", "TV");  // another browser's spelling
  tree.Finish();
  for (int run = 0; run < 2; ++run) {
    WriteLinkArea(other, page, true);
    const std::string text = ReadBytes(page);
    for (const char* note : {"The first note, typed in an editor", "天気予報: 毎朝見る",
                             "An address with &amp; in it"})
      EXPECT_NE(text.find(std::string(kCommentFrom) + note + std::string(kCommentEnd)),
                std::string::npos)
          << note << " in run " << run;
  }
  EXPECT_TRUE(told.errors.empty());
  EXPECT_TRUE(told.notices.empty());
  std::string problem;
  auto store = NoteStore::Open(state.notesStorePath, problem);
  ASSERT_TRUE(store) << problem;
  EXPECT_EQ(store->List(false).size(), 3u);
  const auto recorded = store->FindPage(fs::weakly_canonical(page).string());
  ASSERT_TRUE(recorded);
  EXPECT_NE(recorded->links, kNoLinksDigest);
}

// A page saved with LF keeps LF in its new link area; it is recorded with
// the area it holds, so that the next run finds it as recorded (and looks
// up none of its blank links) instead of looking every one of them up.
TEST_F(NoteStoreTest, APageSavedWithLfIsRecordedWithTheAreaItHolds) {
  WriteBytes(page, std::string(kLinkAreaStart) + "\n" + std::string(kLinkAreaEnd) + "\n");
  for (int run = 0; run < 2; ++run) {
    WriteLinkArea(state, page, true);
    const std::string text = ReadBytes(page);
    ASSERT_EQ(text.find('\r'), std::string::npos);
    std::string problem;
    auto store = NoteStore::Open(state.notesStorePath, problem);
    ASSERT_TRUE(store) << problem;
    const auto recorded = store->FindPage(fs::weakly_canonical(page).string());
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->area, LinkAreaDigest(LinkAreaOf(text))) << "run " << run;
  }
}

// A page found as it was recorded writes none of its notes again, yet they
// were seen on it in that run.
TEST_F(NoteStoreTest, NotesOfAPageFoundUnchangedAreSeenThen) {
  std::string problem;
  auto store = NoteStore::Open(state.notesStorePath, problem);
  ASSERT_TRUE(store) << problem;
  ASSERT_TRUE(store->RecordWrittenPage("/p.html", 1, {{"http://a/", "note a"}}));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(state.notesStorePath.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "UPDATE notes SET first_seen = 1000, last_seen = 1000;"
                         "UPDATE pages SET written = 1000;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const std::int64_t before = std::time(nullptr);
  ASSERT_TRUE(store->RecordWrittenPage("/p.html", 1, {}));
  const auto listed = store->List(false);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].firstSeen, 1000);
  EXPECT_GE(listed[0].lastSeen, before);
  const auto found = store->Find("http://a/");
  ASSERT_TRUE(found);
  EXPECT_GE(found->lastSeen, before);
}

}  // namespace
}  // namespace marlgate
