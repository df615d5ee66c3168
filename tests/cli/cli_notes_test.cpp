// The note store through marlgate-cli: kept across runs in the sandbox's
// data folder, listed, forgotten and imported; the refusals that keep a page
// of notes from being emptied.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>

#include "cli/cli_test_support.h"

namespace marlgate::test {
namespace {

namespace fs = std::filesystem;

// Link A lies in a folder and link B outside it. The folder's name and A's address are written
// with &amp;, so the tests can tell the file's spelling from the plain one, "Q&A" and "?x=1&y=2".
constexpr std::string_view kBookmarks =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><H3>Q&amp;A</H3>\n<DL><p>\n"
    "<DT><A HREF=\"http://a.example/?x=1&amp;y=2\">A</A>\n</DL><p>\n"
    "<DT><A HREF=\"http://b.example/\">B</A>\n</DL><p>\n";

class CliNotes : public testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(bookmarks, kBookmarks);
    WriteBytes(page, kMarkedPage);
  }
  // Extra options go behind the fixed ones, and each call rewrites the same page, so a test can
  // convert, type a note and convert again.
  CliRun Convert(std::vector<std::string> more = {}) const {
    std::vector<std::string> args{"--netscape", bookmarks, "--to-page", page, "-q"};
    args.insert(args.end(), more.begin(), more.end());
    return sandbox.Run(args);
  }
  // Does what a user does who edits the page by hand: the first untouched comment slot gets the
  // note. After one conversion that slot is link A's. Call Convert first, because without a slot
  // find gives npos and replace throws.
  void Type(std::string_view note) const {
    std::string text = ReadBytes(page);
    const std::string slot = "<!--FROM-->Comment Area<!--END-->";
    text.replace(text.find(slot), slot.size(), "<!--FROM-->" + std::string(note) + "<!--END-->");
    WriteBytes(page, text);
  }
  fs::path Store() const { return sandbox.Home() / ".local/share/marlgate/notes.sqlite"; }

  // Members are set up in the order they are declared, and the two paths below call the sandbox,
  // so it has to stay ahead of them.
  CliSandbox sandbox;
  std::string bookmarks = sandbox.File("bookmarks.html"), page = sandbox.File("page.html");
};

TEST_F(CliNotes, ListsForgetsAndImports) {
  ASSERT_EQ(Convert().status, 0);
  Type("note\tone");
  // The note was typed into the page, and it is this second conversion that brings it into the
  // store.
  ASSERT_EQ(Convert().status, 0);
  EXPECT_TRUE(fs::exists(Store()));
  const CliRun list = sandbox.Run({"notes"});
  EXPECT_EQ(list.status, 0) << list.err;
  // The listing spells the address as the bookmark file does and shows the note's tab as \t, so
  // real tabs still separate the columns. The page's path is compared in resolved form, as a
  // temporary folder may be reached through a link.
  EXPECT_NE(list.out.find("http://a.example/?x=1&amp;y=2\tnote\\tone\t" +
                          fs::weakly_canonical(page).string() + "\t"),
            std::string::npos)
      << list.out;
  const CliRun json = sandbox.Run({"notes", "--json"});
  EXPECT_NE(json.out.find("\"note\": \"note\\tone\""), std::string::npos) << json.out;
  // The address is given with a plain & although the listing shows &amp;. Forgetting it again,
  // below, ends with 1 because no note is left.
  EXPECT_EQ(sandbox.Run({"notes", "--forget", "http://a.example/?x=1&y=2"}).status, 0);
  EXPECT_EQ(sandbox.Run({"notes"}).out, "");
  EXPECT_EQ(sandbox.Run({"notes", "--forget", "http://a.example/?x=1&y=2"}).status, 1);
  // Forgetting left the typed text in the page, so the import can bring the note back from there.
  EXPECT_EQ(sandbox.Run({"notes", "--import", page}).status, 0);
  EXPECT_NE(sandbox.Run({"notes"}).out.find("note\\tone"), std::string::npos);
}

TEST_F(CliNotes, WithoutTheStoreNothingIsRecorded) {
  ASSERT_EQ(Convert({"--no-notes-store"}).status, 0);
  Type("typed");
  ASSERT_EQ(Convert({"--no-notes-store"}).status, 0);
  EXPECT_FALSE(fs::exists(Store()));
  // With no store, the page itself is what carries the note from one run to the next.
  EXPECT_NE(ReadBytes(page).find("<!--FROM-->typed<!--END-->"), std::string::npos);
}

// A run that would empty the page is refused with status 1 unless asked for.
TEST_F(CliNotes, AnEmptySourceOrAChoiceOfNothingWritesNothing) {
  ASSERT_EQ(Convert().status, 0);
  Type("typed");
  const std::string typed = ReadBytes(page);
  // The file is a valid bookmark file without a link, so the refusal is about emptiness and not
  // about the format.
  WriteBytes(sandbox.File("empty.html"), "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n</DL>\n");
  const CliRun empty =
      sandbox.Run({"--netscape", sandbox.File("empty.html"), "--to-page", page, "-q"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_NE(empty.err.find("The source holds no bookmarks: " + sandbox.File("empty.html") +
                           ". Nothing was written."),
            std::string::npos)
      << empty.err;
  // The same folder is chosen and skipped, which leaves nothing to write although the source does
  // hold bookmarks.
  const CliRun nothing = Convert({"--only", "Q&A", "--skip", "Q&A", "--skip", "\\"});
  EXPECT_EQ(nothing.status, 1);
  EXPECT_NE(nothing.err.find("Target not Exist!!"), std::string::npos) << nothing.err;
  EXPECT_EQ(ReadBytes(page), typed);
  // The command refused above now succeeds, and the typed note goes from the page with its link.
  const CliRun allowed = sandbox.Run(
      {"--netscape", sandbox.File("empty.html"), "--to-page", page, "-q", "--allow-empty"});
  EXPECT_EQ(allowed.status, 0) << allowed.err;
  EXPECT_EQ(ReadBytes(page).find("typed"), std::string::npos);
}

// --only takes the name the browser shows; the folder's own page is kept.
TEST_F(CliNotes, OnlyTakesTheBrowsersNameAndPagesNoLongerWrittenAreNamed) {
  const std::string site = sandbox.File("site");
  fs::create_directory(site);
  const auto run = [&](std::string_view file) {
    WriteBytes(bookmarks, file);
    return sandbox.Run({"--netscape", bookmarks, "--to-directory", site, "-q", "--only", "Q&A"});
  };
  ASSERT_EQ(run(kBookmarks).status, 0);
  // The page's file name keeps the &amp; of the bookmark file, while --only was given the plain
  // name.
  EXPECT_TRUE(fs::exists(site + "/Q&amp;A.html"));
  std::string renamed(kBookmarks);
  // 7 is the length of "Q&amp;A". With the folder renamed, the next run no longer writes the old
  // page, and names it on standard error despite -q.
  renamed.replace(renamed.find("Q&amp;A"), 7, "Q and A");
  WriteBytes(bookmarks, renamed);
  const CliRun second =
      sandbox.Run({"--netscape", bookmarks, "--to-directory", site, "-q", "--only", "Q and A"});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.err.find("Q&amp;A.html"), std::string::npos) << second.err;
}

// A store another program holds: forgetting is reported as the store's
// failure, never as "no note is stored" or as done.
TEST_F(CliNotes, ForgettingInAStoreHeldElsewhereIsReportedAsItsFailure) {
  ASSERT_EQ(Convert().status, 0);
  Type("kept");
  ASSERT_EQ(Convert().status, 0);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(Store().c_str(), &other), SQLITE_OK);
  // EXCLUSIVE takes the lock at once, where a plain BEGIN would wait for the first access and
  // leave the store free for the two runs below.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const CliRun forget = sandbox.Run({"notes", "--forget", "http://a.example/?x=1&y=2"});
  const CliRun orphans = sandbox.Run({"notes", "--forget-orphans"});
  // The lock has to go before the last check, which lists the notes to show that the failed runs
  // removed nothing.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(forget.status, 1);
  EXPECT_NE(forget.err.find("locked"), std::string::npos) << forget.err;
  EXPECT_EQ(orphans.status, 1);
  EXPECT_NE(orphans.err.find("locked"), std::string::npos) << orphans.err;
  EXPECT_NE(sandbox.Run({"notes"}).out.find("kept"), std::string::npos);
}

}  // namespace
}  // namespace marlgate::test
