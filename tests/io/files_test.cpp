/*
 * Runs the file-writing and file-reading functions on real files in temporary folders and judges
 * them by what is on disk afterwards: bytes, mode, owner, inode and the number of entries. That
 * count is how a forgotten temporary file or backup shows up. Failures that are hard to cause for
 * real are injected through replaceFileFaultForTesting, a global hook which the fixture clears
 * after each test. Cases about other users' files need root, and are skipped or cut down without
 * it.
 */
#include "io/files.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/scoped_env.h"
#include "support/test_support.h"

namespace marlgate {
namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  // The mask drops the file type and keeps the permission bits with set-user-ID, set-group-ID and
  // sticky. If stat fails, the zeroed record gives 0.
  return st.st_mode & 07777;
}

std::size_t EntriesIn(const fs::path& folder) {
  // The iterator leaves out . and .. but gives other names that begin with a dot, so a hidden
  // temporary file is counted too.
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

class ReplaceFileTest : public testing::Test {
 protected:
  // The hook outlives a test and may hold a lambda that captured the test's locals by reference.
  // Clearing it here also covers a test that an ASSERT ended early.
  void TearDown() override { replaceFileFaultForTesting = nullptr; }
  test::TempDir dir;
};

TEST_F(ReplaceFileTest, CreatesAndReplacesWholeFilesLeavingNoTemporaryFile) {
  const std::string page = dir.File("page.html");
  ASSERT_TRUE(ReplaceFile(page, "first\r\n"));
  // The byte \xff can't occur in UTF-8, so it shows that the text is neither checked nor converted
  // on its way to the disk and back.
  ASSERT_TRUE(ReplaceFile(page, "second \xff\r\n"));
  EXPECT_EQ(test::ReadBytes(page), "second \xff\r\n");
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
  EXPECT_EQ(ReadTextFile(page), "second \xff\r\n");
}

// Parts are written in order as one file: empty ones, one that spans many
// pages, and more of them than one system call takes.
TEST_F(ReplaceFileTest, WritesTheTextGivenInParts) {
  std::vector<std::string> texts = {"", "head\r\n", "", std::string(3 << 20, 'x')};
  // With the four texts before and the one after, this makes 3005 parts. Linux takes at most 1024
  // buffers in one vectored write, so they can't go out in a single call.
  for (int i = 0; i < 3000; ++i) texts.push_back(std::to_string(i) + ",");
  texts.emplace_back("");
  // The views point into the strings of `texts`, so they are made after the last insertion: growth
  // of the vector would move the strings and leave the views dangling.
  const std::vector<std::string_view> parts(texts.begin(), texts.end());
  std::string joined;
  for (const std::string& text : texts) joined += text;

  const std::string page = dir.File("page.html");
  ASSERT_TRUE(ReplaceFile(page, parts));
  EXPECT_EQ(test::ReadBytes(page), joined);
  EXPECT_EQ(ReadTextFile(page), joined);
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST_F(ReplaceFileTest, KeepsThePermissionBits) {
  const std::string page = dir.File("page.html");
  test::WriteBytes(page, "old");
  ::chmod(page.c_str(), 0640);
  // 0640 is not what a new file gets under the common umask of 022 (0644), so the bits have to
  // come from the old page.
  ASSERT_TRUE(ReplaceFile(page, "new"));
  EXPECT_EQ(ModeOf(page), 0640u);
}

TEST_F(ReplaceFileTest, WritesThroughSymbolicLinks) {
  fs::create_directory(dir.path() / "real");
  const std::string target = dir.File("real/page.html");
  test::WriteBytes(target, "old");
  // The link's target is relative, so it must be resolved from the link's own folder and not from
  // the working directory.
  fs::create_symlink("real/page.html", dir.path() / "link.html");
  ASSERT_TRUE(ReplaceFile(dir.File("link.html"), "new"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.html"));
  EXPECT_EQ(test::ReadBytes(target), "new");
}

TEST_F(ReplaceFileTest, RefusesReadOnlyFilesAndFoldersAndOtherFailures) {
  const std::string readOnly = dir.File("read-only.html");
  test::WriteBytes(readOnly, "old");
  ::chmod(readOnly.c_str(), 0444);
  // Renaming over a file needs write permission on its folder, not on the file, so this refusal
  // has to come from a look at the page's own permissions.
  EXPECT_FALSE(ReplaceFile(readOnly, "new"));
  EXPECT_EQ(test::ReadBytes(readOnly), "old");

  fs::create_directory(dir.path() / "locked");
  ::chmod(dir.File("locked").c_str(), 0555);
  EXPECT_FALSE(ReplaceFile(dir.File("locked/new.html"), "new"));
  EXPECT_FALSE(fs::exists(dir.path() / "locked/new.html"));

  EXPECT_FALSE(ReplaceFile(dir.File("missing-folder/page.html"), "new"));
  EXPECT_FALSE(ReplaceFile(dir.path().string(), "a folder is no page"));
  EXPECT_FALSE(ReplaceFile("", "no name"));
  // The link names itself, so following it never reaches a file; the call must give up with false.
  fs::create_symlink("loop", dir.path() / "loop");
  EXPECT_FALSE(ReplaceFile(dir.File("loop"), "endless"));
}

TEST_F(ReplaceFileTest, AnInterruptedWriteLeavesTheOldFileWhole) {
  const std::string page = dir.File("page.html");
  test::WriteBytes(page, "old page");
  for (const char* stage : {"write", "rename"}) {
    // The hook is given the name of the stage about to run, and returning false makes that stage
    // fail. "write" fails while the new text is going out, "rename" once it is written but not yet
    // in place.
    replaceFileFaultForTesting = [&](std::string_view s) { return s != stage; };
    const std::string text(1 << 20, 'n');
    const std::string_view parts[] = {text, text};
    EXPECT_FALSE(ReplaceFile(page, text)) << stage;
    EXPECT_FALSE(ReplaceFile(page, parts)) << stage;
    EXPECT_EQ(test::ReadBytes(page), "old page") << stage;
    EXPECT_EQ(EntriesIn(dir.path()), 1u) << "temporary file left behind at " << stage;
  }
}

// A page written in place (it has a second name, or its folder is
// read-only) whose write fails: the old bytes are put back from the backup
// and the backup removed; when putting them back fails too, the backup
// stays (beside the page, else in the cache folder), the caller learns
// where it is, the next read for a rewrite finds it by the page's path, and
// the next write that succeeds removes it.
TEST_F(ReplaceFileTest, AFailedRestoreKeepsTheBackupAndNamesIt) {
  test::TempDir cache;
  // Backups that can't lie beside the page go below this variable's folder, so pointing it at a
  // scratch folder lets the test count them and keeps them out of the user's real cache.
  test::ScopedEnv cacheHome("XDG_CACHE_HOME", cache.path().string());
  const fs::path cacheFolder = cache.path() / "marlgate";
  struct Case {
    const char* what;
    bool readOnlyFolder, restoreFails;
  };
  const Case cases[] = {
      {"a second name, put back", false, false},
      {"a second name, not put back", false, true},
      {"a read-only folder, put back", true, false},
      {"a read-only folder, not put back", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir folder;
    const std::string page = folder.File("page.html");
    test::WriteBytes(page, "old page");
    if (c.readOnlyFolder) {
      ::chmod(folder.path().c_str(), 0555);
    } else {
      // The second name lies in the fixture's folder, not beside the page, so `folder` still holds
      // one entry when the case ends.
      fs::create_hard_link(page, dir.path() / "second.html");
    }
    // The first write fails in all four cases; putting the old bytes back is a stage of its own
    // and fails only where the case asks for it.
    replaceFileFaultForTesting = [&](std::string_view stage) {
      return stage != "write" && !(c.restoreFails && stage == "restore");
    };
    const std::string_view parts[] = {"new text, longer than the old"};
    // Starting with a text shows that the call empties it when no backup is kept, rather than
    // leaving an older path for the caller to believe.
    std::string kept = "from an earlier call";
    EXPECT_EQ(ReplaceFileBytes(page, parts, nullptr, nullptr, &kept), ReplaceResult::Failed);
    replaceFileFaultForTesting = nullptr;
    ::chmod(folder.path().c_str(), 0755);

    const fs::path backupFolder = c.readOnlyFolder ? cacheFolder : folder.path();
    if (c.restoreFails) {
      EXPECT_EQ(fs::path(kept).parent_path(), backupFolder);
      const std::string name = fs::path(kept).filename().string();
      if (c.readOnlyFolder) {
        EXPECT_TRUE(name.starts_with("page.html.") && name.ends_with(".backup~")) << kept;
      } else {
        EXPECT_EQ(name, ".page.html.backup~");
      }
      EXPECT_EQ(test::ReadBytes(kept), "old page");
      const std::optional<StampedBytes> read = ReadFileToRewrite(page);
      ASSERT_TRUE(read);
      EXPECT_EQ(read->bytes, "old page");
      // The bytes come from the backup, but `cutShort` and the stamp describe the page as the
      // failed write left it, so a caller can still tell whether the page itself changes later.
      EXPECT_EQ(read->cutShort, test::ReadBytes(page));
      EXPECT_EQ(read->stamp, StampOfFile(page));
      ASSERT_TRUE(ReplaceFile(page, "written again"));
      EXPECT_FALSE(fs::exists(kept));
    } else {
      EXPECT_EQ(kept, "");
      EXPECT_EQ(test::ReadBytes(page), "old page");
    }
    EXPECT_EQ(EntriesIn(folder.path()), 1u);
    if (fs::exists(cacheFolder)) {
      EXPECT_EQ(EntriesIn(cacheFolder), 0u);
    }
    // The next hard-link case makes the same name again, which would throw if it were still there.
    // In the read-only cases there is nothing to remove, and that is no error.
    fs::remove(dir.path() / "second.html");
  }
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st;
}

// Runs `write` in a child process as another user (with these groups), as
// a user who is not root would write; true when it returned true.
bool AsUser(uid_t uid, gid_t gid, std::vector<gid_t> groups, const std::function<bool()>& write) {
  const pid_t child = ::fork();
  if (child == 0) {
    groups.push_back(gid);
    // The user is changed last, since a process that has given up root may no longer set its
    // groups. A step that fails stops the chain, so `write` never runs with root's rights; _exit
    // then ends the child without running the parent's destructors.
    const bool ok = ::setgroups(groups.size(), groups.data()) == 0 && ::setgid(gid) == 0 &&
                    ::setuid(uid) == 0 && write();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  // A failed fork, a child killed by a signal, a failed change of user and a `write` that returned
  // false all come out as false.
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// A rewrite keeps what other names and users see of the page: its inode
// for hard links, its owner and group, and it works in a read-only folder
// when the page itself is writable. No backup or temporary file is left.
TEST_F(ReplaceFileTest, KeepsThePagesIdentity) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make pages of other users";
  constexpr uid_t kOther = 4242, kUser = 4343;
  constexpr gid_t kOtherGroup = 4244, kUserGroup = 4343, kSharedGroup = 4345;
  enum class Setup { HardLink, ReadOnlyFolder, RootKeepsOwner, OtherOwner, SharedGroup };
  struct Case {
    const char* what;
    Setup setup;
    uid_t owner;
    gid_t group;
    // True where the page must be written in place, false where a new file takes its name. User
    // 4343 can't give a new file to owner 4242, so that page keeps its inode; they can give their
    // own file to group 4345, which they belong to, so there a new file will do.
    bool sameInode;
  };
  const Case cases[] = {
      {"a second name (hard link)", Setup::HardLink, 0, 0, true},
      {"a read-only folder, a writable page", Setup::ReadOnlyFolder, 0, 0, true},
      {"root rewriting another user's page", Setup::RootKeepsOwner, kOther, kOtherGroup, false},
      {"a user rewriting a page that another user owns", Setup::OtherOwner, kOther, kOtherGroup,
       true},
      {"a user rewriting a page of a group of theirs", Setup::SharedGroup, kUser, kSharedGroup,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir folder;
    ::chmod(folder.path().c_str(), 0777);
    const std::string page = folder.File("page.html");
    test::WriteBytes(page, "old page");
    ::chmod(page.c_str(), 0666);
    ASSERT_EQ(::chown(page.c_str(), c.owner, c.group), 0);
    if (c.setup == Setup::HardLink) fs::create_hard_link(page, folder.path() / "second.html");
    // Taken before the write. The old file still holds its inode while a new one is made beside
    // it, so a replaced page is sure to show another number.
    const ino_t inode = StatOf(page).st_ino;

    bool replaced = false;
    switch (c.setup) {
      case Setup::ReadOnlyFolder:
        ::chmod(folder.path().c_str(), 0555);
        replaced = ReplaceFile(page, "new page");
        ::chmod(folder.path().c_str(), 0755);
        break;
      case Setup::OtherOwner:
        replaced = AsUser(kUser, kUserGroup, {}, [&] { return ReplaceFile(page, "new page"); });
        break;
      case Setup::SharedGroup:
        replaced = AsUser(kUser, kUserGroup, {kSharedGroup},
                          [&] { return ReplaceFile(page, "new page"); });
        break;
      default:
        replaced = ReplaceFile(page, "new page");
    }
    EXPECT_TRUE(replaced);
    EXPECT_EQ(test::ReadBytes(page), "new page");
    const struct stat now = StatOf(page);
    EXPECT_EQ(now.st_uid, c.owner);
    EXPECT_EQ(now.st_gid, c.group);
    EXPECT_EQ(now.st_mode & 07777, 0666u);
    EXPECT_EQ(now.st_ino == inode, c.sameInode);
    if (c.setup == Setup::HardLink) {
      EXPECT_EQ(test::ReadBytes(folder.File("second.html")), "new page");
    }
    EXPECT_EQ(EntriesIn(folder.path()), c.setup == Setup::HardLink ? 2u : 1u);
  }
}

// A page's name of any length the file system takes can be written, also
// when the cut for the temporary name falls inside a character; what a
// killed run left of this page is removed, nothing else.
TEST_F(ReplaceFileTest, LongNamesAndLeftoversOfKilledRuns) {
  // A temporary name adds eight bytes: a dot in front, then a dot and six characters. 247 + 8 =
  // 255 still fits the usual limit for a name, while 250 and 255 must be cut.
  for (std::size_t length : {243u, 247u, 250u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 5, 'n') + ".html";
    // Each character takes three bytes, and a leading j shifts where they start. Length 250 gives
    // one j, 81 characters and .html, 249 bytes in all; length 255 gives no j, so the cut meets
    // the characters at another offset.
    const std::string japanese = std::string(length % 3, 'j') + [&] {
      std::string s;
      while (s.size() + 3 + 5 <= length - length % 3) s += "日";
      return s;
    }() + ".html";
    for (const std::string& page : {name, japanese}) {
      ASSERT_LE(page.size(), 255u);
      ASSERT_TRUE(ReplaceFile(dir.File(page), "first"));
      ASSERT_TRUE(ReplaceFile(dir.File(page), "second"));
      EXPECT_EQ(test::ReadBytes(dir.path() / page), "second");
      EXPECT_EQ(EntriesIn(dir.path()), 1u);
      fs::remove(dir.path() / page);
    }
  }

  const std::string page = dir.File("page.html");
  const std::vector<std::string> leftovers = {".page.html.Ab12Cd", ".page.html.zzzzzz"};
  // Each differs from a leftover in one point: five characters at the end, a tilde after them,
  // another page's name, no leading dot, or a hyphen among the six.
  const std::vector<std::string> kept = {".page.html.Ab12C", ".page.html.Ab12Cd~",
                                         ".other.html.Ab12Cd", "page.html.Ab12Cd",
                                         ".page.html.the-rs"};
  for (const std::string& name : leftovers) test::WriteBytes(dir.path() / name, "left");
  for (const std::string& name : kept) test::WriteBytes(dir.path() / name, "kept");
  const std::string theirs = dir.File(".page.html.Xy34Zw");
  test::WriteBytes(theirs, "another user's");
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(theirs.c_str(), 4242, 4242), 0);
  }
  ASSERT_TRUE(ReplaceFile(page, "new"));
  for (const std::string& name : leftovers) EXPECT_FALSE(fs::exists(dir.path() / name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir.path() / name)) << name;
  // Only root can give the file away. Without root it stays the user's own and goes like the other
  // leftovers, so it survives exactly when the test runs as root.
  EXPECT_EQ(fs::exists(theirs), ::geteuid() == 0);
}

// Symbolic links are followed only as the kernel's protected-symlinks rule
// would, and never to make a new file.
TEST_F(ReplaceFileTest, FollowsSymbolicLinksOnlyAsTheKernelWould) {
  struct Case {
    const char* what;
    bool dangling, shared;
    uid_t linkOwner;  // in a shared folder owned by kFolderOwner
    bool written;
  };
  constexpr uid_t kFolderOwner = 4242, kStranger = 4343;
  const bool root = ::geteuid() == 0;
  // In a sticky folder that all may write to, the kernel follows a link only if it belongs to the
  // user following it or to the folder's owner. Stranger 4343 is neither root nor 4242, so that
  // link is refused. The dangling link there is root's own and would pass, but following it would
  // make a new file.
  const Case cases[] = {
      {"a dangling link", true, false, 0, false},
      {"a dangling link in a shared folder", true, true, 0, false},
      {"a stranger's link in a shared folder", false, true, kStranger, false},
      {"the folder owner's link in a shared folder", false, true, kFolderOwner, true},
      {"the user's own link in a shared folder", false, true, ::geteuid(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Giving files to other owners needs root, so without it only the first case runs.
    if (c.shared && !root) continue;
    test::TempDir outside;
    const std::string target = outside.File("target.html");
    if (!c.dangling) test::WriteBytes(target, "old");
    fs::create_directory(dir.path() / "shared");
    const std::string shared = dir.File("shared");
    const std::string link = shared + "/page.html";
    fs::create_symlink(target, link);
    if (c.shared) {
      ASSERT_EQ(::chown(shared.c_str(), kFolderOwner, kFolderOwner), 0);
      ::chmod(shared.c_str(), 01777);
      // lchown changes the owner of the link itself; chown would follow it to the target.
      ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
    }
    EXPECT_EQ(ReplaceFile(link, "new"), c.written);
    EXPECT_TRUE(fs::is_symlink(link));
    if (c.dangling) {
      EXPECT_FALSE(fs::exists(target));
    } else {
      EXPECT_EQ(test::ReadBytes(target), c.written ? "new" : "old");
    }
    fs::remove_all(dir.path() / "shared");
  }
}

TEST(ReadTextFile, GivesNothingForWhatCannotBeRead) {
  test::TempDir dir;
  EXPECT_FALSE(ReadTextFile(dir.File("missing")));
  EXPECT_FALSE(ReadTextFile(dir.path().string()));
  // Opening a FIFO to read normally blocks until someone opens it to write, and nobody does here.
  ASSERT_EQ(::mkfifo(dir.File("fifo.html").c_str(), 0600), 0);
  EXPECT_FALSE(ReadTextFile(dir.File("fifo.html")));  // and does not hang
  // This device never reaches an end, so it has to be refused rather than read.
  EXPECT_FALSE(ReadTextFile("/dev/zero"));
  test::WriteBytes(dir.File("empty"), "");
  // An empty file is a text of no bytes, which differs from the empty optional that stands for a
  // failed read.
  EXPECT_EQ(ReadTextFile(dir.File("empty")), "");
}

// A file whose size the system does not know ahead is read to its end.
TEST(ReadTextFile, ReadsPastTheSizeTheSystemGives) {
  // Files under /proc report a size of 0, so a reader that trusted the size would return nothing.
  const auto status = ReadTextFile("/proc/self/status");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->rfind("Name:", 0), 0u);
  // This field comes well below the first line, so finding it shows that reading went on past the
  // start.
  EXPECT_NE(status->find("\nVmPeak:"), std::string::npos);
}

TEST(JoinPath, JoinsWithOneSlash) {
  EXPECT_EQ(JoinPath("/a", "b.html"), "/a/b.html");
  EXPECT_EQ(JoinPath("/a/", "b.html"), "/a/b.html");
  // An empty folder adds no slash; with one, the relative name would turn into a path at the root.
  EXPECT_EQ(JoinPath("", "b.html"), "b.html");
}

}  // namespace
}  // namespace marlgate
