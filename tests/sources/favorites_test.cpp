/*
 * Builds folders of .url files, runs ReadFavorites over them and compares the tree, the selector,
 * the status messages, the sounds and the error box with text spelled out here or kept in
 * fixtures. The folder has to be complete, and HOME set where links are judged by it, before a
 * Reading is made, because its constructor runs the whole read; the tests then look only at the
 * State and the Recorder it leaves. Two tests drive State and Recorder by hand, since one changes
 * the folder in the middle of the read and the other lowers the descriptor limit around it. The
 * last two tests call ShortcutUrl and ShortcutTitle directly and need no disk.
 */
#include "sources/favorites.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/lines.h"
#include "support/scoped_env.h"
#include "support/test_support.h"

namespace marlgate {
namespace {

namespace fs = std::filesystem;
using test::DumpSelector;
using test::DumpTree;
using test::Fixture;
using test::ReadBytes;
using test::Recorder;
using test::SplitLines;
using test::TempDir;
using test::WriteBytes;

// What DumpTree prints when nothing was read: the root stays in the tree even then, with the text
// "\" and the key "_top".
constexpr std::string_view kRootOnly = "\\ <_top>\n";

// The address goes in as it is, without escaping. The text ends after the URL line, so a test can
// append further lines, as the size test does with its padding.
std::string Shortcut(std::string_view url) {
  return "[InternetShortcut]\r\nURL=" + std::string(url) + "\r\n";
}

// One finished read. The recorder is attached before ReadFavorites runs, since statuses, yields
// and errors sent earlier would be missing from its log.
struct Reading {
  State state;
  Recorder recorder;
  explicit Reading(std::string favoritesPath) {
    state.favoritesPath = std::move(favoritesPath);
    recorder.Attach(state);
    ReadFavorites(state);
  }
};

// Each case folder holds a Favorites tree and the tree it must give.
class FavoritesGolden : public testing::TestWithParam<const char*> {};

TEST_P(FavoritesGolden, GivesTheExpectedTree) {
  const std::string folder = std::string("favorites/") + GetParam();
  Reading reading(Fixture(folder + "/Favorites"));
  EXPECT_EQ(DumpTree(reading.state), ReadBytes(Fixture(folder + "/expected.txt")));
  EXPECT_FALSE(reading.state.busy);
}

// A new case needs its name in this list and a folder of that name under favorites/, with both a
// Favorites folder and an expected.txt in it.
INSTANTIATE_TEST_SUITE_P(Folders, FavoritesGolden,
                         testing::Values("forms", "news_before_work", "inner_news_first",
                                         "travel_in_travel"));

TEST(ReadFavorites, ShowsEveryShortcutAndYieldsAfterEach) {
  Reading reading(Fixture("favorites/forms/Favorites"));
  const auto expected = SplitLines(ReadBytes(Fixture("favorites/forms/statuses.txt")));
  EXPECT_EQ(reading.recorder.statuses, expected);
  // Each shortcut's status is followed by one yield, but the closing "Reading Complete." has none,
  // hence one less than the number of statuses.
  EXPECT_EQ(reading.recorder.yields, static_cast<int>(expected.size()) - 1);
  EXPECT_EQ(DumpSelector(reading.state),
            "[x] \\\n[x] 0 Early Folder\n[x] Links.url\n[x] ニュース\n");
  EXPECT_EQ(reading.recorder.informationSounds, 1);
}

// A missing folder, a file in the folder's place and a path that names nothing all end like a read
// of an empty folder: closing status, one sound, no error box, and the busy flag down again.
TEST(ReadFavorites, FolderThatCannotBeListedGivesOnlyTheRoot) {
  TempDir dir;
  WriteBytes(dir.path() / "plain-file", Shortcut("http://a.example/"));
  for (const std::string& path : {dir.File("missing"), dir.File("plain-file"), std::string()}) {
    SCOPED_TRACE(path);
    Reading reading(path);
    EXPECT_EQ(DumpTree(reading.state), kRootOnly);
    EXPECT_EQ(DumpSelector(reading.state), "[x] \\\n");
    EXPECT_EQ(reading.recorder.statuses, std::vector<std::string>{"Reading Complete."});
    EXPECT_TRUE(reading.recorder.errors.empty());
    EXPECT_EQ(reading.recorder.informationSounds, 1);
    EXPECT_FALSE(reading.state.busy);
  }
}

TEST(ReadFavorites, ListsNamesWithoutRegardToCaseThenByBytes) {
  TempDir dir;
  // Written in an order that differs from the expected one. "_a" must come after "Z", which holds
  // only when letters are compared as capitals: "_" is 0x5F, behind "Z" (0x5A) but before "a"
  // (0x61). "A" and "a" are then equal, and their bytes put "A" first.
  for (const char* name : {"b.url", "_a.url", "a.url", "Z.url", "A.url"})
    WriteBytes(dir.path() / name, Shortcut(std::string("http://") + name + "/"));
  Reading reading(dir.path().string());
  EXPECT_EQ(DumpTree(reading.state),
            "\\ <_top>\n"
            "  A <http://A.url/>\n"
            "  a <http://a.url/>\n"
            "  b <http://b.url/>\n"
            "  Z <http://Z.url/>\n"
            "  _a <http://_a.url/>\n");
}

// Entries with the right name that cannot be read are passed over with their
// whole name on the status line; FIFOs are not shortcuts (opening one blocks).
TEST(ReadFavorites, PassesOverShortcutsThatCannotBeRead) {
  TempDir dir;
  WriteBytes(dir.path() / "a.url", Shortcut("http://a.example/"));
  fs::create_symlink(dir.path() / "nowhere.url", dir.path() / "Broken.url");
  // This link names itself, so following it fails with too many links, whereas Broken.url fails
  // because its target does not exist. Both failures must lead to the same result.
  fs::create_symlink(dir.path() / "Loop.url", dir.path() / "Loop.url");
  ASSERT_EQ(::mkfifo(dir.File("Pipe.url").c_str(), 0600), 0);
  WriteBytes(dir.path() / "z.url", Shortcut("http://z.example/"));

  Reading reading(dir.path().string());
  EXPECT_EQ(DumpTree(reading.state),
            "\\ <_top>\n  a <http://a.example/>\n  z <http://z.example/>\n");
  EXPECT_EQ(reading.recorder.statuses,
            (std::vector<std::string>{"[Reading Bookmark] a", "[Reading Bookmark] Broken.url",
                                      "[Reading Bookmark] Loop.url", "[Reading Bookmark] z",
                                      "Reading Complete."}));
  // The two links that could not be read yield just like the two good shortcuts. The FIFO gives
  // neither a status nor a yield.
  EXPECT_EQ(reading.recorder.yields, 4);
}

TEST(ReadFavorites, PassesOverFilesAndFoldersWithoutAccess) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads files regardless of permissions";
  TempDir dir;
  WriteBytes(dir.path() / "Locked.url", Shortcut("http://locked.example/"));
  fs::permissions(dir.path() / "Locked.url", fs::perms::none);
  fs::create_directory(dir.path() / "Closed");
  WriteBytes(dir.path() / "Closed" / "c.url", Shortcut("http://closed.example/"));
  fs::permissions(dir.path() / "Closed", fs::perms::none);
  fs::create_directory(dir.path() / "Open");
  WriteBytes(dir.path() / "Open" / "o.url", Shortcut("http://open.example/"));

  Reading reading(dir.path().string());
  // A folder that cannot be opened keeps its own node, without children, while a shortcut that
  // cannot be read leaves no node at all.
  EXPECT_EQ(DumpTree(reading.state),
            "\\ <_top>\n  Closed <_Closed>\n  Open <_Open>\n    o <http://open.example/>\n");
  EXPECT_EQ(reading.recorder.statuses.front(), "[Reading Bookmark] Locked.url");
}

// Links back to a folder being read are not followed, whichever way they are
// written; a link to a folder elsewhere in the home folder is read like a
// folder.
TEST(ReadFavorites, DoesNotFollowLinksBackIntoTheFoldersBeingRead) {
  TempDir dir;
  // HOME covers the whole temporary folder, so Up, Self and Top cannot be refused for leading out
  // of it; only the check against the folders being read can stop them. The same setting is what
  // allows Linked to be followed.
  const test::ScopedEnv home("HOME", dir.path().string());
  const fs::path favorites = dir.path() / "Favorites";
  fs::create_directories(favorites / "Sub");
  fs::create_directories(dir.path() / "Elsewhere");
  WriteBytes(favorites / "a.url", Shortcut("http://a.example/"));
  WriteBytes(favorites / "Sub" / "b.url", Shortcut("http://b.example/"));
  WriteBytes(dir.path() / "Elsewhere" / "e.url", Shortcut("http://e.example/"));
  // Up leads to Favorites and Self to Sub, both by relative targets; Top leads to Favorites again
  // by its full path. If one of them were followed, the same folders would be entered over and
  // over.
  fs::create_directory_symlink("..", favorites / "Sub" / "Up");
  fs::create_directory_symlink(".", favorites / "Sub" / "Self");
  fs::create_directory_symlink(favorites, favorites / "Sub" / "Top");
  fs::create_directory_symlink(dir.path() / "Elsewhere", favorites / "Sub" / "Linked");

  Reading reading(favorites.string());
  EXPECT_EQ(DumpTree(reading.state),
            "\\ <_top>\n"
            "  a <http://a.example/>\n"
            "  Sub <_Sub>\n"
            "    b <http://b.example/>\n"
            "    Linked <_Linked>\n"
            "      e <http://e.example/>\n");
}

// The target is stored as written, so a relative one such as "../other" counts from the folder
// that holds the entry, not from the working directory of the test.
void LinkTo(const fs::path& to, const fs::path& entry) { fs::create_directory_symlink(to, entry); }

// A folder reached through a symbolic link is read only when it lies inside
// the Favorites folder or the user's home folder (a link to "/" would put
// every shortcut of the machine into the page); what cannot be followed or
// is no folder or file (a loop, a dangling link, a FIFO, a device) is listed
// in the error box. Plain files that are no shortcut are passed over.
TEST(ReadFavorites, FollowsFolderLinksOnlyIntoTheFavoritesOrTheHomeFolder) {
  // Followed gives a folder node with its contents and no error. Listed gives no node and one line
  // in the error box. PassedOver gives neither.
  enum class Then { Followed, Listed, PassedOver };
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; all they need
    // has to come through the two paths.
    void (*make)(const fs::path& dir, const fs::path& entry);
    Then then;
    std::string tree = "";  // followed: the entry's part of the tree
  };
  // What the Favorites hold without the entry. "Entry" sorts before "Sub", so a followed link's
  // part stands in front of this text.
  const std::string sub = "  Sub <_Sub>\n    s <http://sub.example/>\n";
  const std::string mine = "  Entry <_Entry>\n    m <http://mine.example/>\n";
  // In the case of the link into the Favorites, Entry is entered before the real Sub and takes its
  // shortcut. Sub itself then appears as an empty folder, which is why that case spells out both
  // parts and does not use sub.
  const Case cases[] = {
      {"a link to /", [](const fs::path&, const fs::path& e) { LinkTo("/", e); }, Then::Listed},
      {"a link to a folder of another user",
       [](const fs::path& d, const fs::path& e) { LinkTo(d / "other", e); }, Then::Listed},
      {"a relative link out of the Favorites",
       [](const fs::path&, const fs::path& e) { LinkTo("../other", e); }, Then::Listed},
      {"a link into the home folder",
       [](const fs::path& d, const fs::path& e) { LinkTo(d / "home" / "mine", e); }, Then::Followed,
       mine + sub},
      {"a link into the Favorites (read once, under the first name)",
       [](const fs::path& d, const fs::path& e) { LinkTo(d / "fav" / "Sub", e); }, Then::Followed,
       "  Entry <_Entry>\n    s <http://sub.example/>\n  Sub <_Sub>\n"},
      {"a link through a link into the home folder",
       [](const fs::path& d, const fs::path& e) {
         // The hop lies outside both the home folder and the Favorites. The link is followed all
         // the same, because the place where the chain ends decides, not the steps on the way.
         LinkTo(d / "home" / "mine", d / "hop");
         LinkTo(d / "hop", e);
       },
       Then::Followed, mine + sub},
      {"a link out of the home folder through a link in it",
       [](const fs::path& d, const fs::path& e) {
         // The reverse: the first step lies in the home folder, but the chain ends outside it, so
         // the entry is refused.
         LinkTo(d / "other", d / "home" / "out");
         LinkTo(d / "home" / "out", e);
       },
       Then::Listed},
      {"a loop of links", [](const fs::path&, const fs::path& e) { fs::create_symlink(e, e); },
       Then::Listed},
      {"a dangling link",
       [](const fs::path& d, const fs::path& e) { fs::create_symlink(d / "nowhere", e); },
       Then::Listed},
      {"a FIFO", [](const fs::path&, const fs::path& e) { ::mkfifo(e.c_str(), 0600); },
       Then::Listed},
      {"a FIFO named as a shortcut",
       [](const fs::path&, const fs::path& e) { ::mkfifo((e.string() + ".url").c_str(), 0600); },
       Then::Listed},
      {"a link to a device",
       [](const fs::path&, const fs::path& e) { fs::create_symlink("/dev/null", e); },
       Then::Listed},
      {"a plain file that is no shortcut",
       [](const fs::path&, const fs::path& e) { WriteBytes(e, "desktop.ini"); }, Then::PassedOver},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // HOME is only the "home" subfolder here, which leaves "other" outside both places a folder
    // link may lead to.
    const test::ScopedEnv home("HOME", (dir.path() / "home").string());
    for (const char* folder : {"fav/Sub", "home/mine", "other"})
      fs::create_directories(dir.path() / folder);
    WriteBytes(dir.path() / "fav" / "Sub" / "s.url", Shortcut("http://sub.example/"));
    WriteBytes(dir.path() / "home" / "mine" / "m.url", Shortcut("http://mine.example/"));
    WriteBytes(dir.path() / "other" / "o.url", Shortcut("http://other.example/"));
    const fs::path entry = dir.path() / "fav" / "Entry";
    c.make(dir.path(), entry);

    Reading reading((dir.path() / "fav").string());
    // A refused entry must not even leave an empty folder node, unlike a real folder that cannot
    // be opened.
    EXPECT_EQ(DumpTree(reading.state), "\\ <_top>\n" + (c.then == Then::Followed ? c.tree : sub));
    std::vector<std::string> errors;
    if (c.then == Then::Listed) {
      fs::path listed = entry;
      // One case makes Entry.url and no Entry, so the expected path gets the extension.
      // symlink_status looks at the link itself; a check that followed it would take the dangling
      // link for missing and expect the wrong name.
      if (!fs::exists(fs::symlink_status(listed))) listed += ".url";
      errors.push_back("Can not read 1 entry of the Favorites:\n" + listed.string());
    }
    // The whole list is compared, so for entries that are followed or passed over it also proves
    // that no error box was shown.
    EXPECT_EQ(reading.recorder.errors, errors);
  }
}

// A folder link checked when its folder was listed and turned elsewhere
// before the reader enters it (in a Favorites folder others may write to)
// is not followed.
TEST(ReadFavorites, AFolderLinkTurnedElsewhereAfterItsCheckIsNotFollowed) {
  TempDir dir;
  const test::ScopedEnv home("HOME", (dir.path() / "home").string());
  for (const char* folder : {"fav", "home/mine", "other"})
    fs::create_directories(dir.path() / folder);
  // Without this shortcut there would be no yield between the listing and the entering of Entry,
  // and the link would never be turned.
  WriteBytes(dir.path() / "fav" / "a.url", Shortcut("http://a.example/"));
  WriteBytes(dir.path() / "home" / "mine" / "m.url", Shortcut("http://mine.example/"));
  WriteBytes(dir.path() / "other" / "o.url", Shortcut("http://other.example/"));
  const fs::path entry = dir.path() / "fav" / "Entry";
  LinkTo(dir.path() / "home" / "mine", entry);

  State state;
  state.favoritesPath = (dir.path() / "fav").string();
  Recorder recorder;
  // Attached before yield is replaced below; the other way round, the recorder's own callback
  // would take the place of the swap.
  recorder.Attach(state);
  // The folder's shortcuts are read, each with a yield, after it was listed
  // and before its subfolders are entered.
  state.ui.yield = [&] {
    // Removes the link and not the folder it leads to. It has to go first, because a link cannot
    // be created under a name that exists.
    fs::remove(entry);
    LinkTo(dir.path() / "other", entry);
  };
  ReadFavorites(state);
  // Entry vanishes altogether: neither the folder that passed the check nor the new one is shown,
  // and the error box lists it like a link refused from the start.
  EXPECT_EQ(DumpTree(state), "\\ <_top>\n  a <http://a.example/>\n");
  EXPECT_EQ(recorder.errors,
            std::vector<std::string>{"Can not read 1 entry of the Favorites:\n" + entry.string()});
}

TEST(ReadFavorites, ReadsDeepTreesCompletely) {
  TempDir dir;
  constexpr int kDepth = 400;
  fs::path folder = dir.path();
  for (int level = 0; level < kDepth; ++level) {
    // The level in the name and in the address keeps the keys in the tree different, so no node
    // can be lost as a duplicate of another.
    folder /= "f" + std::to_string(level);
    fs::create_directory(folder);
    WriteBytes(folder / "l.url", Shortcut("http://deep.example/" + std::to_string(level)));
  }
  Reading reading(dir.path().string());
  auto node = reading.state.tree.Item("http://deep.example/" + std::to_string(kDepth - 1));
  ASSERT_TRUE(node);
  // Counts the steps up from the deepest link: f399 is the first, f0 the 400th and the root the
  // 401st, where the loop ends because the root has no parent.
  int depth = 0;
  for (auto parent = reading.state.tree.Parent(*node); parent;
       parent = reading.state.tree.Parent(*parent))
    ++depth;
  EXPECT_EQ(depth, kDepth + 1);  // the folders and the root
  // One root, 400 folders and 400 links make 801 nodes, so no level in between was dropped either.
  EXPECT_EQ(reading.state.tree.Count(), 1u + 2u * kDepth);
}

// A shortcut is read only when it is a regular file of at most 64 KiB. When
// its name is a link, the file it leads to must lie inside the Favorites
// folder, or be named as a shortcut (".url" in any case: people keep them in
// folders of their own); a link to any other file would put that file into
// the page. Everything else is passed over and listed in one error box at
// the end of the read.
TEST(ReadFavorites, ReadsOnlySmallShortcutsInsideTheFavoritesFolderOrLinkedShortcuts) {
  TempDir dir;
  const fs::path favorites = dir.path() / "Favorites";
  fs::create_directories(favorites / "Sub");
  fs::create_directories(dir.path() / ".shortcuts");
  // All three targets hold valid shortcut text and lie outside the Favorites, so only their names
  // can decide: .url and .URL are read, .txt is not.
  WriteBytes(dir.path() / ".shortcuts" / "outside.url", Shortcut("http://outside.example/"));
  WriteBytes(dir.path() / ".shortcuts" / "UPPER.URL", Shortcut("http://upper.example/"));
  WriteBytes(dir.path() / ".shortcuts" / "outside.txt", Shortcut("http://text.example/"));
  WriteBytes(favorites / "Sub" / "inner.url", Shortcut("http://inner.example/"));
  // Not shown as an entry of Sub, since it is not named as a shortcut, but read through "Inside
  // text.url", because a link's target inside the Favorites may have any name.
  WriteBytes(favorites / "Sub" / "notes.txt", Shortcut("http://notes.example/"));
  fs::create_symlink("/proc/self/environ", favorites / "Environ.url");
  fs::create_symlink(dir.path() / ".shortcuts" / "outside.url", favorites / "Outside.url");
  fs::create_symlink(dir.path() / ".shortcuts" / "UPPER.URL", favorites / "Outside upper.url");
  fs::create_symlink(dir.path() / ".shortcuts" / "outside.txt", favorites / "Outside text.url");
  fs::create_symlink(favorites / "Sub" / "inner.url", favorites / "Inner link.url");
  fs::create_symlink(favorites / "Sub" / "notes.txt", favorites / "Inside text.url");
  // Leads to the same file as "Inner link.url". An address is a key in the tree and appears once,
  // under the first name read, so this link and Sub/inner.url add no node. Neither counts as an
  // error.
  fs::create_symlink("Sub/../Sub/inner.url", favorites / "Relative link.url");
  std::string full = Shortcut("http://full.example/") + "Padding=";
  // Fills the file up to exactly 65,536 bytes, the largest size still read. Over.url and big.url
  // have one byte more. The filling belongs to the Padding line and leaves the address untouched.
  full.resize(64 * 1024, 'p');
  WriteBytes(favorites / "Full.url", full);
  WriteBytes(favorites / "Over.url", full + "p");
  WriteBytes(dir.path() / ".shortcuts" / "big.url", full + "p");
  fs::create_symlink(dir.path() / ".shortcuts" / "big.url", favorites / "Outside big.url");
  WriteBytes(favorites / "Sparse.url", "");
  // Sets the length to 64 GiB without taking that room on the disk. The size has to be checked
  // before the contents are read.
  ASSERT_EQ(::truncate((favorites / "Sparse.url").c_str(), off_t{64} << 30), 0);

  Reading reading(favorites.string());
  // "Outside upper" stands before "Outside" because the file names are sorted with their
  // extension: after "Outside" comes a blank (0x20) in one and a dot (0x2E) in the other. Sub
  // comes last, as a folder's shortcuts are read before its subfolders.
  EXPECT_EQ(DumpTree(reading.state),
            "\\ <_top>\n"
            "  Full <http://full.example/>\n"
            "  Inner link <http://inner.example/>\n"
            "  Inside text <http://notes.example/>\n"
            "  Outside upper <http://upper.example/>\n"
            "  Outside <http://outside.example/>\n"
            "  Sub <_Sub>\n");
  const std::string f = favorites.string() + "/";
  EXPECT_EQ(reading.recorder.errors,
            std::vector<std::string>{"Can not read 5 entries of the Favorites:\n" + f +
                                     "Environ.url\n" + f + "Outside big.url\n" + f +
                                     "Outside text.url\n" + f + "Over.url\n" + f + "Sparse.url"});
  EXPECT_EQ(reading.recorder.statuses.back(), "Reading Complete.");
  EXPECT_FALSE(reading.state.busy);
}

TEST(ReadFavorites, ListsTheFirstFewUnreadableEntriesThenHowManyMore) {
  TempDir dir;
  for (int i = 0; i < 8; ++i)
    fs::create_symlink(dir.path() / "nowhere",
                       dir.path() / ("Broken " + std::to_string(i) + ".url"));
  // Sorts behind the eight others, so it is among those only counted: five of the nine are named,
  // and Broken 5 to 7 and Solo make up the "4 more".
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "Solo.url");
  Reading reading(dir.path().string());
  const std::string d = dir.path().string() + "/";
  EXPECT_EQ(
      reading.recorder.errors,
      std::vector<std::string>{"Can not read 9 entries of the Favorites:\n" + d + "Broken 0.url\n" +
                               d + "Broken 1.url\n" + d + "Broken 2.url\n" + d + "Broken 3.url\n" +
                               d + "Broken 4.url\nand 4 more."});
}

// However few descriptors the process has left, no branch of a deep tree is
// dropped: folders are opened again from an ancestor when needed.
TEST(ReadFavorites, ReadsDeepTreesWithFewDescriptorsLeft) {
  TempDir dir;
  constexpr int kDepth = 300;
  // Paths deeper than a whole path can name: made one folder at a time.
  const std::string longName(200, 'n');
  // The full path grows to about 61,000 bytes, while Linux takes at most 4,096 in one call. Each
  // folder is therefore made and opened relative to its parent's descriptor, and the parent is
  // closed once the inner one is open.
  int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 0; level < kDepth; ++level) {
    const std::string name = longName + std::to_string(level);
    ASSERT_EQ(::mkdirat(folder, name.c_str(), 0700), 0);
    const int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(folder);
    folder = inner;
    const int file = ::openat(folder, "l.url", O_WRONLY | O_CREAT, 0600);
    const std::string text = Shortcut("http://deep.example/" + std::to_string(level));
    ASSERT_EQ(::write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(file);
  }
  ::close(folder);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  // Far fewer than the 300 levels, so the reader cannot keep one descriptor open for each. Only
  // the soft limit is lowered; the hard limit stays, which lets the process raise it again
  // afterwards.
  low.rlim_cur = 24;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  // Nothing from here to the restoring of the limit may leave the test early, as a failed ASSERT
  // would: the low limit holds for the whole process and would spoil the tests that follow.
  State state;
  Recorder recorder;
  recorder.Attach(state);
  state.favoritesPath = dir.path().string();
  ReadFavorites(state);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  // 601 nodes: the root, 300 folders and 300 links.
  EXPECT_EQ(state.tree.Count(), 1u + 2u * kDepth);
  EXPECT_TRUE(state.tree.Item("http://deep.example/" + std::to_string(kDepth - 1)));
  EXPECT_TRUE(recorder.errors.empty());
}

TEST(ShortcutUrl, TakesTheUrlLineOfTheShortcutSection) {
  struct Case {
    const char* name;
    std::string_view text;
    std::string_view url;
  };
  // Inside the section, the case of the section name and the key does not matter, and blanks at
  // the end of the address are cut while those after "=" stay. The fallback is cruder: it ignores
  // lines, so "Title=Home" in front yields "Home" together with the whole URL line, and it stops
  // only at "Modified=" in exactly this spelling. Text without "=" is returned whole, without its
  // trailing blanks.
  const Case cases[] = {
      {"section, address, time stamp", "[InternetShortcut]\r\nURL=http://a/\r\nModified=C0CF\r\n",
       "http://a/"},
      {"trailing blanks and line ends", "[InternetShortcut]\r\nURL=http://a/ \t\r\n\r\n",
       "http://a/"},
      {"base address first",
       "[DEFAULT]\r\nBASEURL=http://base/\r\n[InternetShortcut]\r\nURL=http://a/\r\n", "http://a/"},
      {"property section first",
       "[{000214A0-0000-0000-C000-000000000046}]\r\nProp3=19,11\r\n[InternetShortcut]\r\n"
       "IDList=\r\nURL=https://a/\r\nIconIndex=0\r\n",
       "https://a/"},
      {"any case, blanks around the key", "[internetSHORTCUT]\n  url = http://a/?q=1&r=2\n",
       " http://a/?q=1&r=2"},
      {"lone CR line ends", "[InternetShortcut]\rURL=http://a/\rModified=1\r", "http://a/"},
      {"URL line in another section only", "[DEFAULT]\r\nURL=http://a/\r\nModified=1\r\n",
       "http://a/"},
      {"empty address line", "[InternetShortcut]\r\nURL=\r\nModified=1\r\n", ""},
      // Without a URL line of the section: after the first "=", before "Modified=".
      {"no section", "URL=http://a/\r\nModified=C0CF\r\n", "http://a/"},
      {"other line first", "Title=Home\r\nURL=http://a/\r\nModified=1", "Home\r\nURL=http://a/"},
      {"marker in other case", "URL=http://a/\r\nmodified=1\r\n", "http://a/\r\nmodified=1"},
      {"no equals sign", "just text \r\n", "just text"},
      {"only blanks after the equals sign", "Address= \t\r\n", ""},
      {"empty file", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortcutUrl(c.text), c.url) << c.name;
}

TEST(ShortcutTitle, DropsTheExtensionOrNamesTheUntitled) {
  // The extension is dropped in any case, and a blank in front of a real name stays. Only when
  // nothing but blanks is left does the fixed title step in.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Home Page.url", "Home Page"},           {"News.URL", "News"},
      {"日本語のページ.url", "日本語のページ"}, {" Lead.url", " Lead"},
      {".URL", "(Untitled Web Site)"},          {"   .url", "(Untitled Web Site)"},
  };
  for (const auto& [name, title] : cases) EXPECT_EQ(ShortcutTitle(name), title) << name;
}

}  // namespace
}  // namespace marlgate
