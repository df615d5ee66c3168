/*
 * Tests ReplaceFile, ReadTextFile and JoinPath against real files in a temporary folder. The
 * ReplaceFile cases write through the function and then look at the outcome from outside: the raw
 * bytes, the permission bits, and the number of folder entries, which would give away a leftover
 * temporary file. One hook variable, replaceFileFaultForTesting, is shared with the code under
 * test, so the fixture clears it after each case.
 */
#include "core/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.h"

namespace marlgate {
namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const std::string& path) {
  // Zeroed first, so a failed stat yields mode 0 instead of leftover stack bytes.
  struct stat st {};
  ::stat(path.c_str(), &st);
  // Drops the file type bits; what is left compares directly with a chmod value such as 0640.
  return st.st_mode & 07777;
}

std::size_t EntriesIn(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

class ReplaceFileTest : public testing::Test {
 protected:
  // The hook set by a test captures that test's locals by reference. Left in place, it would
  // dangle for the next ReplaceFile call; TearDown also runs when an ASSERT ends the test early.
  void TearDown() override { replaceFileFaultForTesting = nullptr; }
  test::TempDir dir;
};

TEST_F(ReplaceFileTest, CreatesAndReplacesWholeFilesLeavingNoTemporaryFile) {
  const std::string page = dir.File("page.html");
  ASSERT_TRUE(ReplaceFile(page, "first\r\n"));
  // \xff is never valid UTF-8 and \r\n invites newline conversion: both must come back byte for
  // byte.
  ASSERT_TRUE(ReplaceFile(page, "second \xff\r\n"));
  EXPECT_EQ(test::ReadBytes(page), "second \xff\r\n");
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
  EXPECT_EQ(ReadTextFile(page), "second \xff\r\n");
}

// Parts are written in order as one file: empty ones, one that spans many
// pages, and more of them than one system call takes.
TEST_F(ReplaceFileTest, WritesTheTextGivenInParts) {
  // One part is 3 << 20 = 3,145,728 bytes long. With the numbers and the closing empty text the
  // list has 4 + 3000 + 1 = 3005 parts.
  std::vector<std::string> texts = {"", "head\r\n", "", std::string(3 << 20, 'x')};
  for (int i = 0; i < 3000; ++i) texts.push_back(std::to_string(i) + ",");
  texts.emplace_back("");
  // The views point into the strings of texts, so texts must not grow or change from here on.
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
  // Under the common umask 022 a newly created file would get 0644 or less, not 0640, so a
  // replacement that forgets the old mode shows up here.
  ASSERT_TRUE(ReplaceFile(page, "new"));
  EXPECT_EQ(ModeOf(page), 0640u);
}

TEST_F(ReplaceFileTest, WritesThroughSymbolicLinks) {
  fs::create_directory(dir.path() / "real");
  const std::string target = dir.File("real/page.html");
  test::WriteBytes(target, "old");
  // The link target is relative and resolves against the link's own folder. Renaming a new file
  // onto link.html would turn the link into a plain file and leave the target at "old".
  fs::create_symlink("real/page.html", dir.path() / "link.html");
  ASSERT_TRUE(ReplaceFile(dir.File("link.html"), "new"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.html"));
  EXPECT_EQ(test::ReadBytes(target), "new");
}

TEST_F(ReplaceFileTest, RefusesReadOnlyFilesAndFoldersAndOtherFailures) {
  const std::string readOnly = dir.File("read-only.html");
  test::WriteBytes(readOnly, "old");
  ::chmod(readOnly.c_str(), 0444);
  // A rename needs write permission on the folder only, and this folder is writable. The refusal
  // therefore has to come from looking at the file itself.
  EXPECT_FALSE(ReplaceFile(readOnly, "new"));
  EXPECT_EQ(test::ReadBytes(readOnly), "old");

  fs::create_directory(dir.path() / "locked");
  ::chmod(dir.File("locked").c_str(), 0555);
  EXPECT_FALSE(ReplaceFile(dir.File("locked/new.html"), "new"));
  EXPECT_FALSE(fs::exists(dir.path() / "locked/new.html"));

  EXPECT_FALSE(ReplaceFile(dir.File("missing-folder/page.html"), "new"));
  EXPECT_FALSE(ReplaceFile(dir.path().string(), "a folder is no page"));
  EXPECT_FALSE(ReplaceFile("", "no name"));
  // A link to itself: following it ends in an error, never at a file.
  fs::create_symlink("loop", dir.path() / "loop");
  EXPECT_FALSE(ReplaceFile(dir.File("loop"), "endless"));
}

TEST_F(ReplaceFileTest, AnInterruptedWriteLeavesTheOldFileWhole) {
  const std::string page = dir.File("page.html");
  test::WriteBytes(page, "old page");
  for (const char* stage : {"write", "rename"}) {
    // Returning false makes the named stage fail and lets the other pass. The comparison is by
    // text, as s is a string_view.
    replaceFileFaultForTesting = [&](std::string_view s) { return s != stage; };
    const std::string text(1 << 20, 'n');
    // Same content twice, so the single-text and the several-parts overloads both go through each
    // fault.
    const std::string_view parts[] = {text, text};
    EXPECT_FALSE(ReplaceFile(page, text)) << stage;
    EXPECT_FALSE(ReplaceFile(page, parts)) << stage;
    EXPECT_EQ(test::ReadBytes(page), "old page") << stage;
    EXPECT_EQ(EntriesIn(dir.path()), 1u) << "temporary file left behind at " << stage;
  }
}

TEST(ReadTextFile, GivesNothingForWhatCannotBeRead) {
  test::TempDir dir;
  EXPECT_FALSE(ReadTextFile(dir.File("missing")));
  EXPECT_FALSE(ReadTextFile(dir.path().string()));
  ASSERT_EQ(::mkfifo(dir.File("fifo.html").c_str(), 0600), 0);
  EXPECT_FALSE(ReadTextFile(dir.File("fifo.html")));  // and does not hang
  // A device that can be opened but has no end: reading until end of file would never return.
  EXPECT_FALSE(ReadTextFile("/dev/zero"));
  test::WriteBytes(dir.File("empty"), "");
  // An empty file gives a value holding "", which differs from the empty optional of a failed
  // read.
  EXPECT_EQ(ReadTextFile(dir.File("empty")), "");
}

// A file whose size the system does not know ahead is read to its end.
TEST(ReadTextFile, ReadsPastTheSizeTheSystemGives) {
  const auto status = ReadTextFile("/proc/self/status");
  ASSERT_TRUE(status);
  // rfind with position 0 can match only at the start, so this is a "starts with" check.
  EXPECT_EQ(status->rfind("Name:", 0), 0u);
  EXPECT_NE(status->find("\nVmPeak:"), std::string::npos);
}

TEST(JoinPath, JoinsWithOneSlash) {
  EXPECT_EQ(JoinPath("/a", "b.html"), "/a/b.html");
  // A slash already there is not doubled, and an empty folder adds none: "/b.html" would point at
  // the file system's root.
  EXPECT_EQ(JoinPath("/a/", "b.html"), "/a/b.html");
  EXPECT_EQ(JoinPath("", "b.html"), "b.html");
}

}  // namespace
}  // namespace marlgate
