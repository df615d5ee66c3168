// A page is either the old one or the new one, whatever happens while it is
// written: a killed process, a full disk, a page or folder that may not be
// written, a page that is a symbolic link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "marlgate.h"
#include "robustness_support.h"
#include "support/scoped_env.h"
#include "support/test_support.h"

namespace marlgate {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOldPage =
    "<HTML><BODY>\r\nmine\r\n<!--Marlgate Link Area [START]-->\r\nold links\r\n"
    "<!--Marlgate Link Area [END]-->\r\n</BODY></HTML>\r\n";

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

std::vector<std::string> EntriesOf(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Two large pages that differ everywhere and in length, so a mix of both
// or a cut-off one is told from either.
std::string LargePage(char fill, std::size_t bytes) {
  std::string page(bytes, fill);
  for (std::size_t i = 0; i < bytes; i += 4096) page[i] = '\n';
  return page;
}

TEST(CrashSafeWrite, APageKilledWhileBeingReplacedIsTheOldOrTheNewOne) {
  constexpr int kRounds = 200;
  const std::string pageA = LargePage('a', 24u << 20), pageB = LargePage('b', 20u << 20);
  test::TempDir dir;
  const std::string page = dir.File("page.html");
  test::WriteBytes(page, pageA);
  ::chmod(page.c_str(), 0640);

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  // Up to a few whole writes, so kills land before, inside and between them.
  std::uniform_int_distribution<int> delayMicroseconds(0, 60'000);
  int killedInsideWrite = 0;
  for (int round = 0; round < kRounds; ++round) {
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      for (;;) {
        (void)ReplaceFile(page, pageB);
        (void)ReplaceFile(page, pageA);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
    ::kill(writer, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself";

    const std::string now = test::ReadBytes(page);
    ASSERT_TRUE(now == pageA || now == pageB)
        << "round " << round << " (seed " << seed << "): a page of " << now.size() << " bytes";
    ASSERT_EQ(ModeOf(page), 0640u) << "round " << round;
    // A writer killed inside a write leaves its temporary file; clear it for
    // the next round.
    bool leftOver = false;
    for (const auto& name : EntriesOf(dir.path())) {
      if (name == "page.html") continue;
      leftOver = true;
      fs::remove(dir.path() / name);
    }
    killedInsideWrite += leftOver;
  }
  // Shown in the test's report, so a run shows that kills did land mid-write.
  RecordProperty("roundsKilledInsideAWrite", killedInsideWrite);
}

// Every file below a folder (its subfolders' too), by path from it.
std::vector<std::string> FilesBelow(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (!entry.is_directory()) names.push_back(fs::relative(entry.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

// A page of many links with a typed note each, and text of the user's own
// around its link area.
struct NotedPage {
  static constexpr int kLinks = 40'000;
  static std::string Url(int i) { return "http://notes.example/" + std::to_string(i); }
  static std::string Note(int i) {
    return "note " + std::to_string(i) + ": " + std::string(400, static_cast<char>('a' + i % 26));
  }
  static constexpr std::string_view kHead = "<HTML><BODY>\r\n<P>my own words</P>\r\n";
  static constexpr std::string_view kFoot = "<P>and mine below</P>\r\n</BODY></HTML>\r\n";
  static std::string Text() {
    std::string text(kHead);
    text.append(kLinkAreaStart).append("\r\n");
    for (int i = 0; i < kLinks; ++i)
      text.append("<!--LINK ITEM--><LI><A HREF=\"" + Url(i) + "\">t</A>\r\n<!--FROM-->" + Note(i) +
                  "<!--END-->\r\n");
    text.append(kLinkAreaEnd).append("\r\n").append(kFoot);
    return text;
  }
  // The first note that is not as typed, or empty.
  static std::string LostNote(std::string_view page) {
    std::vector<std::string> notes(kLinks);
    ForEachPageNote(page, [&](std::string_view url, std::string_view comment) {
      constexpr std::string_view kPrefix = "http://notes.example/";
      if (!url.starts_with(kPrefix)) return;
      const int i = std::atoi(std::string(url.substr(kPrefix.size())).c_str());
      if (i >= 0 && i < kLinks && notes[i].empty()) notes[i] = comment;
    });
    for (int i = 0; i < kLinks; ++i)
      if (notes[i] != Note(i)) return Url(i) + " holds \"" + notes[i].substr(0, 60) + "\"";
    return {};
  }
};

// A page written in place (it has a second name, or its folder is
// read-only) may be caught half-written by a kill. The page is then the
// old or the new one, or its backup is kept; the next run takes the notes
// of both, writes the page whole with every note and the user's own text,
// and only then removes the backup. No backup stays after a run that ended.
TEST(CrashSafeWrite, APageWrittenInPlaceAndKilledKeepsEveryNoteAndText) {
  constexpr int kRounds = 8;
  struct Case {
    const char* what;
    bool readOnlyFolder;
  } cases[] = {{"a page with a second name", false}, {"a page in a read-only folder", true}};
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir, cache, data;
    test::ScopedEnv cacheHome("XDG_CACHE_HOME", cache.path().string());
    test::ScopedEnv dataHome("XDG_DATA_HOME", data.path().string());
    fs::create_directory(dir.path() / "out");
    const fs::path out = dir.path() / "out";
    const std::string page = (out / "page.html").string();
    test::WriteBytes(page, NotedPage::Text());
    if (!c.readOnlyFolder) fs::create_hard_link(page, dir.path() / "second name.html");

    State state;
    SeedDefinitions(state);
    // A second definition writes other bytes, so that every write changes
    // the page.
    const std::size_t tight = AddDefinition(state, "Tight");
    state.definitions[tight].templates.Item =
        "<!--LINK ITEM--><A HREF=\"$url$\">$title$</A> $comment$$nl$";
    ResetTree(state);
    for (int i = 0; i < NotedPage::kLinks; ++i) state.tree.Add(kRootKey, NotedPage::Url(i), "t");
    FinishReading(state);
    if (c.readOnlyFolder) ::chmod(out.c_str(), 0555);

    std::uniform_int_distribution<int> delayMicroseconds(0, 400'000);
    int cutShort = 0;
    // Two writers, each killed, before the run that finishes: the second
    // starts on what the first left.
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
      for (int kill = 0; kill < 2; ++kill) {
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
          for (;;) {
            for (std::size_t definition : {tight, std::size_t{0}}) {
              state.selectedDefinition = definition;
              WriteLinkArea(state, page, true);
            }
          }
        }
        if (kill == 0) {
          std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        } else {
          // The second kill waits for the page to be seen half written, so
          // that many rounds surely land inside a write.
          const auto whole = NotedPage::Text().size();
          const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
          std::error_code ec;
          while (std::chrono::steady_clock::now() < giveUp) {
            const auto size = fs::file_size(page, ec);
            if (!ec && size < whole / 2) break;
          }
        }
        ::kill(writer, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself";
        const std::string killed = test::ReadBytes(page);
        const bool cut = NotedPage::LostNote(killed) != "" ||
                         !killed.starts_with(NotedPage::kHead) ||
                         !killed.ends_with(NotedPage::kFoot);
        cutShort += cut;
        // A page caught half-written has a backup of what it was; there is
        // never more than the one.
        const std::size_t backups = FilesBelow(out).size() - 1 + FilesBelow(cache.path()).size();
        if (cut) {
          ASSERT_EQ(backups, 1u);
        }
        ASSERT_LE(backups, 1u);
      }

      // The next run.
      test::Recorder recorder;
      recorder.Attach(state);
      state.selectedDefinition = 0;
      WriteLinkArea(state, page, true);
      state.ui = {};
      EXPECT_EQ(recorder.errors, std::vector<std::string>{});
      const std::string after = test::ReadBytes(page);
      ASSERT_EQ(NotedPage::LostNote(after), "");
      ASSERT_TRUE(after.starts_with(NotedPage::kHead)) << after.substr(0, 100);
      ASSERT_TRUE(after.ends_with(NotedPage::kFoot)) << after.substr(after.size() - 100);
      ASSERT_EQ(FilesBelow(out), std::vector<std::string>{"page.html"});
      ASSERT_EQ(FilesBelow(cache.path()), std::vector<std::string>{});
    }
    ::chmod(out.c_str(), 0755);
    // Shown in the test's report, so a run shows that kills did land mid-write.
    RecordProperty(c.readOnlyFolder ? "readOnlyFolderKillsCutShort" : "secondNameKillsCutShort",
                   cutShort);
  }
}

// What a failed page write must look like: the message, the old page, no
// completion on the status line, no temporary file left.
void ExpectRefusedWrite(const State& state, const test::Recorder& recorder, const std::string& page,
                        std::string_view oldContent, std::string_view completion) {
  EXPECT_EQ(recorder.errors, std::vector<std::string>{std::string(kMsgCanNotWrite) + page});
  EXPECT_EQ(test::ReadBytes(page), oldContent);
  EXPECT_NE(state.status, completion);
}

// A state with a small tree read, ready for every target.
State StateWithLinks(test::Recorder& recorder, const std::string& folder) {
  State state;
  recorder.Attach(state);
  SeedDefinitions(state);
  test::WriteBytes(folder + "/links.html",
                   "<A HREF=\"http://a.example/\">A</A> <A HREF=\"http://b.example/\">B</A>");
  ReadAnyHtmlFile(state, folder + "/links.html");
  recorder.errors.clear();
  return state;
}

TEST(FullDisk, ARealFullFileSystemIsReportedAndLeavesThePageWhole) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "small");
  const std::string small = dir.File("small");
  test::SmallFileSystem fileSystem(small, "64k");
  if (!fileSystem.mounted()) GTEST_SKIP() << "mounting a small tmpfs is not permitted here";
  const std::string page = small + "/page.html";
  test::WriteBytes(page, kOldPage);

  test::Recorder recorder;
  State state = StateWithLinks(recorder, dir.path().string());
  state.output = std::string(1 << 20, 'x');  // far more than the file system holds
  WriteLinkArea(state, page, false);
  ExpectRefusedWrite(state, recorder, page, kOldPage, kStatusHtmlFileComplete);
  EXPECT_EQ(EntriesOf(small), std::vector<std::string>{"page.html"});

  state.programFolder = small;
  const std::string settings = SettingsFilePath(state);
  test::WriteBytes(settings, "old settings");
  state.folderBox = std::string(1 << 20, 'f');
  recorder.errors.clear();
  SaveSettings(state);
  ExpectRefusedWrite(state, recorder, settings, "old settings", "");
}

// Every program part that replaces a file the user has.
struct Writer {
  const char* what;
  std::string page;  // below the folder, the file the writer replaces
  void (*write)(State&, const std::string& folder, const std::string& page);
  std::string_view completion;
};

std::vector<Writer> EveryWriter() {
  return {
      {"page target", "page.html",
       [](State& s, const std::string&, const std::string& page) { WriteLinkArea(s, page, true); },
       kStatusHtmlFileComplete},
      {"directory target", std::string(kIndexPageName),
       [](State& s, const std::string& folder, const std::string&) {
         ConvertToDirectory(s, folder);
       },
       kStatusDirectoryComplete},
      {"settings", std::string(kSettingsFileName),
       [](State& s, const std::string&, const std::string&) { SaveSettings(s); }, "no status"},
  };
}

// Each writer, failing at each stage of the replace as a full disk would.
TEST(FullDisk, AnInjectedWriteFailureIsReportedByEveryWriter) {
  for (const char* stage : {"write", "rename"}) {
    for (const Writer& writer : EveryWriter()) {
      SCOPED_TRACE(std::string(writer.what) + " failing at " + stage);
      test::TempDir dir;
      fs::create_directory(dir.path() / "out");
      const std::string folder = dir.File("out");
      const std::string page = folder + "/" + writer.page;
      test::WriteBytes(page, kOldPage);
      test::Recorder recorder;
      State state = StateWithLinks(recorder, dir.path().string());
      state.programFolder = folder;
      replaceFileFaultForTesting = [stage](std::string_view s) { return s != stage; };
      writer.write(state, folder, page);
      replaceFileFaultForTesting = nullptr;
      ExpectRefusedWrite(state, recorder, page, kOldPage, writer.completion);
      EXPECT_EQ(EntriesOf(folder), std::vector<std::string>{writer.page});
    }
  }
}

// A file with a second name is written in place, after a backup copy. When
// that write fails and the old text cannot be put back either, or when the
// file's close reports that its new text may not have reached the disk, the
// file may be half-written: the backup stays, and the error says where it is.
TEST(FullDisk, AHalfWrittenFileIsReportedWithTheBackupThatKeepsItsText) {
  const std::vector<std::vector<std::string_view>> failingStages = {{"write", "restore"},
                                                                    {"close"}};
  for (const std::vector<std::string_view>& stages : failingStages)
    for (const Writer& writer : EveryWriter()) {
      SCOPED_TRACE(writer.what);
      SCOPED_TRACE(stages.front());
      test::TempDir dir;
      fs::create_directory(dir.path() / "out");
      const std::string folder = dir.File("out");
      const std::string page = folder + "/" + writer.page;
      test::WriteBytes(page, kOldPage);
      fs::create_hard_link(page, dir.path() / "second name");
      test::Recorder recorder;
      State state = StateWithLinks(recorder, dir.path().string());
      state.programFolder = folder;
      replaceFileFaultForTesting = [&stages](std::string_view s) {
        return std::find(stages.begin(), stages.end(), s) == stages.end();
      };
      writer.write(state, folder, page);
      replaceFileFaultForTesting = nullptr;

      const std::vector<std::string> entries = EntriesOf(folder);
      ASSERT_EQ(entries.size(), 2u);
      EXPECT_EQ(entries[0].rfind("." + writer.page + ".", 0), 0u) << entries[0];
      const std::string backup = folder + "/" + entries[0];
      EXPECT_EQ(test::ReadBytes(backup), kOldPage);
      EXPECT_EQ(recorder.errors,
                std::vector<std::string>{std::string(kMsgCanNotWrite) + page + "\n" +
                                         std::string(kMsgFileKeptPrefix) + backup +
                                         std::string(kMsgFileKeptSuffix)});
      EXPECT_NE(state.status, writer.completion);
    }
}

// A file written in place is locked for the write: a writer that holds it
// is waited for, one that never lets go makes the write fail, not hang.
TEST(InPlaceWrite, AnotherWriterIsWaitedForButNotForever) {
  for (const bool letsGo : {true, false}) {
    SCOPED_TRACE(letsGo ? "lets go" : "never lets go");
    test::TempDir dir;
    fs::create_directory(dir.path() / "out");
    const std::string folder = dir.File("out");
    const std::string page = folder + "/page.html";
    test::WriteBytes(page, kOldPage);
    fs::create_hard_link(page, dir.path() / "second name");
    test::Recorder recorder;
    State state = StateWithLinks(recorder, dir.path().string());
    const int other = ::open(page.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    std::thread release([other, letsGo] {
      if (letsGo) std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ::close(other);
    });
    if (!letsGo) {
      release.join();
      replaceFileFaultForTesting = [](std::string_view s) { return s != "lock"; };
    }
    WriteLinkArea(state, page, true);
    replaceFileFaultForTesting = nullptr;
    if (release.joinable()) release.join();
    EXPECT_EQ(EntriesOf(folder), std::vector<std::string>{"page.html"});
    if (letsGo) {
      EXPECT_TRUE(recorder.errors.empty());
      EXPECT_NE(test::ReadBytes(page).find("http://a.example/"), std::string::npos);
    } else {
      ExpectRefusedWrite(state, recorder, page, kOldPage, kStatusHtmlFileComplete);
    }
  }
}

TEST(ReadOnly, AReadOnlyPageOrFolderIsReportedAndLeftAsItWas) {
  struct Case {
    const char* what;
    mode_t pageMode, folderMode;
  } cases[] = {
      {"page without write permission", 0444, 0755},
      // A writable page in a read-only folder is written in place.
      {"page and folder without write permission", 0444, 0555},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    fs::create_directory(dir.path() / "out");
    const std::string folder = dir.File("out");
    const std::string page = folder + "/page.html";
    test::WriteBytes(page, kOldPage);
    ::chmod(page.c_str(), c.pageMode);
    ::chmod(folder.c_str(), c.folderMode);
    test::Recorder recorder;
    State state = StateWithLinks(recorder, dir.path().string());
    WriteLinkArea(state, page, true);
    ExpectRefusedWrite(state, recorder, page, kOldPage, kStatusHtmlFileComplete);
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(EntriesOf(folder), std::vector<std::string>{"page.html"});
  }
}

TEST(ReadOnly, AReadOnlyFileSystemIsReportedEvenForRoot) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "ro");
  const std::string folder = dir.File("ro");
  test::SmallFileSystem fileSystem(folder, "1m");
  if (!fileSystem.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  const std::string page = folder + "/page.html";
  test::WriteBytes(page, kOldPage);
  ASSERT_TRUE(fileSystem.MakeReadOnly());
  test::Recorder recorder;
  State state = StateWithLinks(recorder, dir.path().string());
  WriteLinkArea(state, page, true);
  ExpectRefusedWrite(state, recorder, page, kOldPage, kStatusHtmlFileComplete);
}

TEST(SymbolicLink, APageThatIsALinkIsWrittenThroughOrRefused) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // link name -> where it points
    bool written;                                            // the real page receives the links
  } cases[] = {
      {"link to a page in another folder", {{"page.html", "real/page.html"}}, true},
      {"chain of two links", {{"page.html", "step.html"}, {"step.html", "real/page.html"}}, true},
      {"absolute link", {{"page.html", "@/real/page.html"}}, true},
      {"loop of links", {{"page.html", "other.html"}, {"other.html", "page.html"}}, false},
      {"link to a folder", {{"page.html", "real"}}, false},
      {"link to a device", {{"page.html", "/dev/full"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    fs::create_directory(dir.path() / "real");
    const std::string real = dir.File("real/page.html");
    test::WriteBytes(real, kOldPage);
    ::chmod(real.c_str(), 0604);
    for (const auto& [name, target] : c.links) {
      const std::string to = target[0] == '@' ? dir.path().string() + target.substr(1) : target;
      fs::create_symlink(to, dir.path() / name);
    }
    const std::string page = dir.File("page.html");
    test::Recorder recorder;
    State state = StateWithLinks(recorder, dir.path().string());
    state.output = "new links\r\n";
    WriteLinkArea(state, page, false);

    for (const auto& link : c.links) EXPECT_TRUE(fs::is_symlink(dir.path() / link.first));
    EXPECT_EQ(ModeOf(real), 0604u);
    if (c.written) {
      EXPECT_EQ(recorder.errors, std::vector<std::string>{});
      EXPECT_NE(test::ReadBytes(real).find("\r\nnew links\r\n<!--Marlgate Link Area [END]-->"),
                std::string::npos);
      EXPECT_EQ(state.status, kStatusHtmlFileComplete);
    } else {
      EXPECT_EQ(recorder.errors, std::vector<std::string>{std::string(kMsgCanNotWrite) + page});
      EXPECT_EQ(test::ReadBytes(real), kOldPage);
    }
  }
  struct stat device {};
  ASSERT_EQ(::stat("/dev/full", &device), 0);
  EXPECT_TRUE(S_ISCHR(device.st_mode)) << "/dev/full was replaced";
}

}  // namespace
}  // namespace marlgate
